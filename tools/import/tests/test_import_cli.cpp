// meshalon-import as a user runs it: options, exit status, the one line it ends with and the
// files it leaves, whatever ends it — a refused model, a reader that crashes, hangs or asks for
// gigabytes, a file size limit, a closed output, a signal.

#include "tests/support/FileContents.h"
#include "tests/support/PairFolder.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/import/CommandLine.h"
#include "tools/import/tests/ImportTestSupport.h"
#include "tools/meshtext/MeshText.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using importtest::finding;
using importtest::fixture;
using importtest::ImporterRun;
using importtest::runImporter;

// One triangle, three vertices and one index line. The index ends in CR LF and the vertices in LF,
// the same line ends the importer writes. The content differs from that of the models imported
// over it, so a test can tell an old file from a new one by its text.
const std::string oldVertices = "0,0.5,0\n1,-0.5,0\n0,-0.5,0\n";
const std::string oldIndex = "0,1,2\r\n";

// As an earlier version left it: the two files themselves.
void writeOldPair(const fs::path& folder) {
    // Makes missing parents and accepts a folder that exists, so a test may pass the temporary
    // folder itself or a subfolder not yet made.
    fs::create_directories(folder);
    writeFile(folder / "face-vertices.txt", oldVertices);
    writeFile(folder / "face-index.txt", oldIndex);
}

// Exactly as writeOldPair left it.
void expectOldPairOnly(const fs::path& folder) {
    // Compares the whole map of names to contents, so a leftover temporary name fails the test
    // just as a changed or missing file does.
    EXPECT_EQ(wholeOf(folder),
              (std::map<std::string, std::string>{{"face-index.txt", oldIndex},
                                                  {"face-vertices.txt", oldVertices}}));
}

// As an import leaves it.
void expectTidy(const fs::path& folder) {
    // The counts in the message tell a spare generation from a stray name when the check fails.
    const PairFolder seen = pairFolderOf(folder);
    EXPECT_TRUE(seen.tidy()) << seen.generations << " generations, " << seen.others.size()
                             << " other names";
}

// Splits text at each end and returns the pieces without it. With "\n", "a\nb\n" gives "a" and
// "b"; "a\nb" gives "a" alone and fails the test, because the tail "b" has no line end. Empty text
// gives no lines and passes, so callers check the count as well.
std::vector<std::string> linesOf(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The search restarts just past the last line end, so start ends up at the first character
    // that belongs to no complete line.
    for (std::size_t found; (found = text.find(end, start)) != std::string::npos;
         start = found + end.size())
        lines.push_back(text.substr(start, found - start));
    // EXPECT rather than ASSERT: googletest's fatal assertions return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(start, text.size()) << "the last line has no line end";
    return lines;
}

// An OBJ sheet of rows x rows vertices: 2 (rows - 1)^2 triangles, 20 bytes or so a vertex in the
// written vertex file.
std::string sheetObj(int rows) {
    // Writes the vertices row by row, x fastest, so the vertex at column i of row j has index j *
    // rows + i. The faces below rely on that order.
    std::ostringstream obj;
    // The remainder by 7 gives the sheet some relief while z stays a single digit, which keeps the
    // line length, and so the file size, predictable.
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < rows; ++i)
            obj << "v " << i << ' ' << j << ' ' << (i * j) % 7 << '\n';
    // Stops one short in both directions, as each cell takes its corners from the next column and
    // the next row. With rows = 1 there are vertices but no faces.
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < rows; ++i) {
            // OBJ counts vertices from 1, hence the + 1. With rows = 3, the cell at i = 1, j = 1
            // has a = 5 and gives the triangles 5 6 9 and 5 9 8, which share the diagonal from 5
            // to 9.
            const int a = j * rows + i + 1;
            obj << "f " << a << ' ' << a + 1 << ' ' << a + rows + 1 << '\n'
                << "f " << a << ' ' << a + rows + 1 << ' ' << a + rows << '\n';
        }
    return obj.str();
}

// A binary STL sheet of rows x rows vertices: 2 (rows - 1)^2 triangles of 50 bytes.
std::string sheetStl(int rows) {
    // The 80-byte header of a binary STL. Zeros keep it from starting with "solid", the word that
    // opens a text STL.
    std::string stl(80, '\0');
    // Appends the bytes of the value as they lie in memory, so the argument's type sets the
    // field's width: the casts at the calls are part of the format. STL numbers are little-endian,
    // so this needs a little-endian machine.
    const auto put = [&stl](const auto value) {
        stl.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    // The triangle count must match what the loops below append: two for each of the (rows - 1) x
    // (rows - 1) cells. For 710 rows that is 2 * 709 * 709 = 1,005,362.
    put(std::uint32_t(2 * (rows - 1) * (rows - 1)));
    // STL has no shared vertices: a corner is written out again for each triangle that uses it.
    // The height depends on i and j alone, so the copies are equal bit for bit and can be merged.
    const auto corner = [&put](int i, int j) {
        put(float(i));
        put(float(j));
        put(float((i * j) % 7));
    };
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < rows; ++i) {
            // Two triangles per cell, both starting at (i, j) and sharing the diagonal to (i + 1,
            // j + 1). Each takes 12 bytes of normal, 36 of corners and 2 of attribute count, 50 in
            // all.
            for (const int k : {0, 1}) {
                put(0.0f), put(0.0f), put(0.0f); // the normal, which no reader needs
                corner(i, j);
                // The second corner, then the third. For k = 0 they are (i + 1, j) and (i + 1, j +
                // 1); for k = 1, (i + 1, j + 1) and (i, j + 1), so both triangles turn the same
                // way round.
                k == 0 ? corner(i + 1, j) : corner(i + 1, j + 1);
                k == 0 ? corner(i + 1, j + 1) : corner(i, j + 1);
                // The attribute byte count that closes a triangle. It must be 16 bits wide, or the
                // triangles after it would be read out of step.
                put(std::uint16_t(0));
            }
        }
    return stl;
}

// Writes a number as a stream does by default, with up to six significant digits and no trailing
// zeros: 2.0 gives "2", where std::to_string would give "2.000000".
std::string shortNumber(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// The command a caller names in MESHALON_IMPORT_CALLER, as tools/dev.sh view does.
const std::string caller = "tools/dev.sh view";

// A command that is answered instead of run as an import. Its arguments need not make a valid
// import: "a.obj -h" lacks OUTPUT_DIR and is still answered.
struct AnswerCase {
    std::vector<std::string> arguments;
    std::string firstLine; // of standard output
    bool forCaller = false;
};

// Run as the caller runs it, or as a user does.
ImporterRun runFor(const std::vector<std::string>& arguments, bool forCaller) {
    // The arguments in between keep an ordinary run: captured output, no file size limit, nothing
    // done while it runs, the usual deadline and SIGCHLD not ignored. Only the environment entry
    // at the end differs between a caller and a user.
    return runImporter(arguments, importtest::Output::captured, 0, {},
                       importtest::importDeadlineSeconds, false,
                       forCaller ? std::vector<std::string>{"MESHALON_IMPORT_CALLER=" + caller}
                                 : std::vector<std::string>{});
}

const std::string usageLine = "Usage: meshalon-import [OPTIONS] MODEL OUTPUT_DIR";
// Adjacent string literals are joined by the compiler, so the version macro has to expand to a
// quoted string.
const std::string versionLine = "meshalon-import (Meshalon) " MESHALON_PROJECT_VERSION;

class Answers : public testing::TestWithParam<AnswerCase> {};

// On standard output with status 0, whatever else is typed but a wrong option; the first of
// --help and --version counts.
TEST_P(Answers, GoToStandardOutputWithStatusZero) {
    // The run goes through the real program, so the status and both streams are what a shell would
    // see.
    const ImporterRun run = runFor(GetParam().arguments, GetParam().forCaller);
    EXPECT_EQ(run.exitCode, 0);
    // If the output has no line end, find gives npos and substr keeps the whole text, so the
    // comparison still holds and the message shows what came out.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), GetParam().firstLine) << run.out;
    EXPECT_TRUE(run.err.empty()) << run.err;
    // The same command with one unknown option added at the end must fail, though --help or
    // --version comes before it: the whole command line is checked before a request for help is
    // answered. This second run is made as a user, even for the caller's cases.
    std::vector<std::string> withUnknown = GetParam().arguments;
    withUnknown.emplace_back("--colour");
    EXPECT_EQ(runImporter(withUnknown).exitCode, 2) << "with an unknown option";
}

// The pairs "-h --version" and "--version --help" are there for the order: the first of the two
// decides. "-hh" is one argument with two short options in it, which must not count as unknown.
INSTANTIATE_TEST_SUITE_P(Lines, Answers,
                         testing::Values(AnswerCase{{"--help"}, usageLine},
                                         AnswerCase{{"a.obj", "-h"}, usageLine},
                                         AnswerCase{{"-hh"}, usageLine},
                                         AnswerCase{{"-h", "--version"}, usageLine},
                                         AnswerCase{{"--version"}, versionLine},
                                         AnswerCase{{"a.obj", "out", "--version"}, versionLine},
                                         AnswerCase{{"--version", "--help"}, versionLine},
                                         // The caller's usage says the rest.
                                         AnswerCase{{"--help"}, "Options:", true},
                                         AnswerCase{{"--version"}, versionLine, true}));

// A caller's user types MODEL alone: the options are theirs, OUTPUT_DIR is not.
TEST(Cli, HelpForACallerIsTheOptionsAlone) {
    // The caller's help is compared with a part cut out of the program's own help, not with a
    // copied text, so a new option needs no change here as long as it stands in the Options
    // section.
    const ImporterRun own = runImporter({"--help"});
    const ImporterRun run = runFor({"--help"}, true);
    EXPECT_EQ(run.exitCode, 0);
    // The match starts at the line end before "Options:", so + 1 steps over it and the text begins
    // with the heading itself.
    const std::string options = own.out.substr(own.out.find("\nOptions:\n") + 1);
    // The section runs to the first blank line. The + 1 keeps the line end of the last entry and
    // drops the blank line, so the caller's help must stop right after that entry.
    EXPECT_EQ(run.out, options.substr(0, options.find("\n\n") + 1));
    EXPECT_EQ(run.out.find("OUTPUT_DIR"), std::string::npos) << run.out;
}

TEST(Cli, VersionSaysTheCopyrightAndTheLicence) {
    const ImporterRun run = runImporter({"--version"});
    // The whole output is compared, so a line added, dropped or moved fails the test.
    EXPECT_EQ(run.out, versionLine +
                           "\nCopyright (c) 2026 Meshalon developers\n"
                           "License MIT: <https://opensource.org/licenses/MIT>\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n");
}

TEST(Cli, HelpGivesTheDefaultsOfTheOptions) {
    const ImporterRun run = runImporter({"--help"});
    // Each entry on one line: its help's lines joined.
    const std::string continued = "\n" + std::string(23, ' ');
    // A copy, because run.out is needed unjoined below, both for the failure message and for the
    // check on the last option.
    std::string entries = run.out;
    // Each pass takes out one line end and puts in a single space, so the text runs out of matches
    // and the loop ends. An entry can then be compared however its help is wrapped.
    for (std::size_t at; (at = entries.find(continued)) != std::string::npos;)
        entries.replace(at, continued.size(), " ");
    // Bounds as the program builds them by default. The expected help is made from these values,
    // so changing a default without its help text, or the other way round, fails here.
    const meshalon_import::ReadBounds bounds;
    // Each text starts with a line end and two spaces, so it matches only where an entry begins
    // and not a mention of the option elsewhere. The plain literals are wrapped in std::string
    // because the elements of a braced list in a range for must have one type.
    for (const std::string& entry :
         {std::string(
              "\n  --up AXIS            the model's axis that points up: x, y, z, -x, -y or "
              "-z (default y; STL and most CAD and scanner output: z)\n"),
          std::string("\n  --fit FIT            how the model is scaled into the view: view "
                      "(default) makes the larger of"),
          "\n  --stall-timeout SECONDS end the reading process when it gets no further for "
          "SECONDS (default " +
              shortNumber(bounds.stallSeconds) + ")\n",
          "\n  --time-limit SECONDS end the reading process when it has run for SECONDS, however "
          "far it gets (default " +
              shortNumber(bounds.timeLimitSeconds) + ")\n",
          "\n  --memory-limit GB    end the reading process when it holds more than GB gigabytes, "
          "0.001 (one megabyte) to 1e9 (default: " +
              std::to_string(bounds.perFileByte) +
              " bytes for each byte the model's files hold on the disk, at least " +
              shortNumber(double(bounds.floor) / 1e9) + " GB and at most the machine's memory)\n",
          std::string("\n  --allow-outside      let the model name files outside its folder and "
                      "its subfolders\n"),
          std::string("\n  -h, --help           print the usage and exit\n"
                      "  --version            print the version and exit\n")})
        EXPECT_NE(entries.find(entry), std::string::npos) << entry << "\nnot in\n" << run.out;
    // The search starts one character into the --version entry so that it does not find that entry
    // again. No further entry may follow, which keeps --help and --version at the end of the list.
    EXPECT_EQ(run.out.find("\n  -", run.out.find("\n  --version") + 1), std::string::npos)
        << "an option after --version";
}

// The complaint is the middle of the line alone: the program's name before it and the pointer to
// --help after it are the same for the whole table and are added in the test.
struct WrongCase {
    std::vector<std::string> arguments;
    std::string complaint;
    bool forCaller = false; // run by the caller, which gives OUTPUT_DIR as the last operand
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// WrongCase. PrintToString puts quotes round each argument and escapes control characters, so an
// empty argument or one with a line end can be seen in a failure.
void PrintTo(const WrongCase& wrong, std::ostream* out) {
    for (const std::string& argument : wrong.arguments)
        *out << testing::PrintToString(argument) << ' ';
    *out << (wrong.forCaller ? "for the caller" : "");
}

class WrongArguments : public testing::TestWithParam<WrongCase> {};

// The complaint and where to look, in one line: the caller's help for the caller's user; the
// usage only for --help.
TEST_P(WrongArguments, SayWhatIsWrongInOneLineWithExitStatusTwo) {
    const ImporterRun run = runFor(GetParam().arguments, GetParam().forCaller);
    EXPECT_EQ(run.exitCode, 2);
    // Compared whole, not by its start: one line, one complaint, one line end. For a caller the
    // line ends in "try 'tools/dev.sh view --help'", a command that user can type.
    EXPECT_EQ(run.err, "meshalon-import: " + GetParam().complaint + "; try '" +
                           (GetParam().forCaller ? caller : "meshalon-import") + " --help'\n");
    // Nothing on standard output, so a script that reads the result gets no text from a refused
    // command.
    EXPECT_TRUE(run.out.empty());
}

// The cases also fix which fault is named first. An unknown option comes before a wrong value
// ("--fit box --colour") and before a wrong number of operands ("a.obj ---up"); a wrong value
// comes before missing operands ("--up=" alone). For a caller the last operand is left out of the
// count and the list: "a.stl b.stl -- out" holds three operands and is reported as two. "--" ends
// the options and is not taken as a value, so "--fit --" lacks one.
INSTANTIATE_TEST_SUITE_P(
    Lines, WrongArguments,
    testing::Values(
        WrongCase{{}, "expected MODEL and OUTPUT_DIR, got none"},
        WrongCase{{"model.obj"}, "expected MODEL and OUTPUT_DIR, got 1 argument: \"model.obj\""},
        WrongCase{{"a.obj", "out", "extra"},
                  "expected MODEL and OUTPUT_DIR, got 3 arguments: \"a.obj\", \"out\" and "
                  "\"extra\""},
        // For a caller's user, who typed MODEL and its options; the last operand is the caller's.
        WrongCase{{"a.stl", "b.stl", "--", "out"},
                  "expected MODEL, got 2 arguments: \"a.stl\" and \"b.stl\"",
                  true},
        WrongCase{{"--fit", "sphere", "--", "out"}, "expected MODEL, got none", true},
        WrongCase{{"--", "-q", "a.obj", "out"},
                  "expected MODEL, got 2 arguments: \"-q\" and \"a.obj\"",
                  true},
        WrongCase{{"--fti", "a.obj", "--", "out"}, "unknown option --fti", true},
        WrongCase{{"--up", "w", "a.obj", "--", "out"},
                  "--up takes x, y, z, -x, -y or -z, not \"w\"",
                  true},
        WrongCase{{"a.obj", "--fit", "--", "out"}, "--fit needs a value", true},
        WrongCase{{"", "--", "out"}, "the MODEL argument is empty", true},
        WrongCase{{"--up", "w", "a.obj", "out"}, "--up takes x, y, z, -x, -y or -z, not \"w\""},
        WrongCase{{"a.obj", "out", "--up"}, "--up needs a value"},
        WrongCase{{"a.obj", "--fit", "--", "out"}, "--fit needs a value"},
        WrongCase{{"--colour", "a.obj", "out"}, "unknown option --colour"},
        WrongCase{{"--fti", "a.obj", "out"}, "unknown option --fti"},
        WrongCase{{"a.obj", "---up"}, "unknown option ---up"},
        WrongCase{{"-5", "a.obj", "out"}, "unknown option -5"},
        WrongCase{{"--stall-timeout", "0", "a.obj", "out"},
                  "--stall-timeout takes more than 0 seconds, not \"0\""},
        WrongCase{{"--stall-timeout", "inf", "a.obj", "out"},
                  "--stall-timeout takes a number of seconds, not \"inf\""},
        WrongCase{{"--stall-timeout=-1", "a.obj", "out"},
                  "--stall-timeout takes more than 0 seconds, not \"-1\""},
        WrongCase{{"--time-limit", "0", "a.obj", "out"},
                  "--time-limit takes more than 0 seconds, not \"0\""},
        WrongCase{{"--time-limit=-0", "a.obj", "out"},
                  "--time-limit takes more than 0 seconds, not \"-0\""},
        WrongCase{{"--time-limit=lots", "a.obj", "out"},
                  "--time-limit takes a number of seconds, not \"lots\""},
        WrongCase{{"--time-limit", "1e400", "a.obj", "out"},
                  "--time-limit takes a number of seconds, not \"1e400\""},
        WrongCase{{"--time-limit", "nan", "a.obj", "out"},
                  "--time-limit takes a number of seconds, not \"nan\""},
        WrongCase{{"a.obj", "out", "--time-limit"}, "--time-limit needs a value"},
        WrongCase{{"--memory-limit=lots", "a.obj", "out"},
                  "--memory-limit takes a number of gigabytes, not \"lots\""},
        WrongCase{{"--memory-limit", "0", "a.obj", "out"},
                  "--memory-limit takes 0.001 (one megabyte) to 1e9 gigabytes, not \"0\""},
        WrongCase{{"--memory-limit=-2", "a.obj", "out"},
                  "--memory-limit takes 0.001 (one megabyte) to 1e9 gigabytes, not \"-2\""},
        // Below a megabyte was once the default bound, silently; just outside each end.
        WrongCase{{"--memory-limit", "1e-10", "a.obj", "out"},
                  "--memory-limit takes 0.001 (one megabyte) to 1e9 gigabytes, not \"1e-10\""},
        WrongCase{{"--memory-limit", "0.0009999999", "a.obj", "out"},
                  "--memory-limit takes 0.001 (one megabyte) to 1e9 gigabytes, not "
                  "\"0.0009999999\""},
        WrongCase{{"--memory-limit", "1000000001", "a.obj", "out"},
                  "--memory-limit takes 0.001 (one megabyte) to 1e9 gigabytes, not "
                  "\"1000000001\""},
        WrongCase{{"--memory-limit", "2e9", "a.obj", "out"},
                  "--memory-limit takes 0.001 (one megabyte) to 1e9 gigabytes, not \"2e9\""},
        WrongCase{{"--fit", "box", "a.obj", "out"},
                  "--fit takes view, sphere or height, not \"box\""},
        WrongCase{{"a.obj", "out", "--fit"}, "--fit needs a value"},
        WrongCase{{"--up="}, "--up takes x, y, z, -x, -y or -z, not \"\""},
        WrongCase{{"--up=", "a.obj", "out"}, "--up takes x, y, z, -x, -y or -z, not \"\""},
        // Each value is checked, not only the one that counts.
        WrongCase{{"--fit=box", "--fit=view", "a.obj", "out"},
                  "--fit takes view, sphere or height, not \"box\""},
        // What the user typed is named, wherever it stands and however it is written.
        WrongCase{{"-qq", "a", "b"}, "unknown option -q in -qq"},
        WrongCase{{"-hq", "a", "b"}, "unknown option -q in -hq"},
        WrongCase{{"a.stl", "-zz", "out"}, "unknown option -z in -zz"},
        WrongCase{{"a.stl", "out", "-z"}, "unknown option -z"},
        WrongCase{{"--colour=red", "a.obj", "out"}, "unknown option --colour=red"},
        WrongCase{{"a.obj", "--memory", "2", "out"}, "unknown option --memory"},
        // An unknown option first, though a value after it is wrong too.
        WrongCase{{"--fit", "box", "--colour", "a.obj", "out"}, "unknown option --colour"},
        // A flag takes no value, not even one that reads as yes.
        WrongCase{{"--help=yes"}, "--help takes no value, not \"yes\""},
        WrongCase{{"--version=1"}, "--version takes no value, not \"1\""},
        // An option is known by its whole name only: no abbreviation, with a value or not.
        WrongCase{{"--vers"}, "unknown option --vers"},
        WrongCase{{"--hel=yes"}, "unknown option --hel=yes"},
        WrongCase{{"a.obj", "out", "--allow"}, "unknown option --allow"},
        WrongCase{{"--help=true"}, "--help takes no value, not \"true\""},
        WrongCase{{"--help="}, "--help takes no value, not \"\""},
        WrongCase{{"a.obj", "out", "--allow-outside=1"},
                  "--allow-outside takes no value, not \"1\""},
        WrongCase{{"a.obj", "out", "--stall-timeout"}, "--stall-timeout needs a value"},
        // After "--" everything is an operand, and only then.
        WrongCase{{"--", "-q", "a.obj", "out"},
                  "expected MODEL and OUTPUT_DIR, got 3 arguments: \"-q\", \"a.obj\" and \"out\""},
        WrongCase{{"a.obj", "-5", "--", "out"}, "unknown option -5"},
        WrongCase{{"a.obj", "--", "out", "--"},
                  "expected MODEL and OUTPUT_DIR, got 3 arguments: \"a.obj\", \"out\" and \"--\""},
        WrongCase{{"", "out"}, "the MODEL argument is empty"},
        WrongCase{{"a.obj", ""}, "the OUTPUT_DIR argument is empty"},
        // Still one line, whatever was typed.
        WrongCase{{"--up", "z\nx", "a.obj", "out"},
                  "--up takes x, y, z, -x, -y or -z, not \"z\\nx\""},
        WrongCase{{"a\nb.obj", "c.obj", "--", "out"},
                  "expected MODEL, got 2 arguments: \"a\\nb.obj\" and \"c.obj\"",
                  true}));

// A command line that must be accepted. The name becomes part of the test's name, where googletest
// allows only letters, digits and underscores. Model and output come last so that most cases can
// leave them at "a.obj" and "out".
struct AcceptedCase {
    const char* name;
    std::vector<std::string> arguments;
    // Changes a default ImportOptions into the expected one, so a case states just what its
    // arguments alter and a field it leaves alone must still hold its default.
    std::function<void(meshalon_import::ImportOptions&)> expect; // from the defaults
    std::string model = "a.obj";
    std::string output = "out";
};

// Without this googletest would print the raw bytes of the case, as std::function has no printed
// form.
void PrintTo(const AcceptedCase& accepted, std::ostream* out) {
    *out << accepted.name;
}

// Run in the test's own process on the parser itself: the parsed fields cannot be seen from
// outside the program, and no model has to exist.
class AcceptedArguments : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedArguments, SetTheirFieldsAndLeaveTheRestAtTheirDefaults) {
    // The first entry stands for the program's name, as in main. The others point into the strings
    // of the test parameter, which outlives the call.
    std::vector<const char*> argv{"meshalon-import"};
    for (const std::string& argument : GetParam().arguments)
        argv.push_back(argument.c_str());
    // The count passed includes the program's name. No null pointer follows the last argument
    // here, so the count alone marks the end.
    const meshalon_import::CommandLine line =
        meshalon_import::parseCommandLine(int(argv.size()), argv.data());

    // ASSERT, because the fields below mean nothing if the line was taken as a complaint or a
    // request for help; the complaint is printed to say why.
    ASSERT_EQ(line.kind, meshalon_import::CommandLine::Kind::import) << line.complaint;
    EXPECT_EQ(line.model, GetParam().model);
    EXPECT_EQ(line.output, GetParam().output);
    // Starts from the same defaults the parser starts from. The fields are compared one by one, so
    // a new option needs its own line below or a change to it goes unnoticed.
    meshalon_import::ImportOptions expected;
    GetParam().expect(expected);
    const meshalon_import::ImportOptions& options = line.options;
    EXPECT_EQ(options.up, expected.up);
    EXPECT_EQ(options.fit, expected.fit);
    EXPECT_EQ(options.bounds.stallSeconds, expected.bounds.stallSeconds);
    EXPECT_EQ(options.bounds.timeLimitSeconds, expected.bounds.timeLimitSeconds);
    EXPECT_EQ(options.bounds.fixed, expected.bounds.fixed);
    EXPECT_EQ(options.bounds.floor, expected.bounds.floor);
    EXPECT_EQ(options.bounds.perFileByte, expected.bounds.perFileByte);
    EXPECT_EQ(options.allowOutside, expected.allowOutside);
}

using meshalon_import::Fit;
using meshalon_import::ImportOptions;
using meshalon_import::UpAxis;

// The limits are given in units of 1e9 bytes: 0.001 is 1,000,000 bytes and 1e9 is 1e18 bytes, both
// ends included. In LastCounts the fit goes from height back to view, the default, so only the
// axis is left to expect.
INSTANTIATE_TEST_SUITE_P(
    Lines, AcceptedArguments,
    testing::Values(
        AcceptedCase{"Defaults", {"a.obj", "out"}, [](ImportOptions&) {}},
        // The limits themselves, the lowest documented first.
        AcceptedCase{"LeastMemory",
                     {"--memory-limit", "0.001", "a.obj", "out"},
                     [](ImportOptions& o) { o.bounds.fixed = 1'000'000; }},
        AcceptedCase{"MostMemory",
                     {"--memory-limit=1e9", "a.obj", "out"},
                     [](ImportOptions& o) { o.bounds.fixed = 1'000'000'000'000'000'000; }},
        AcceptedCase{"ShortTimes",
                     {"--stall-timeout", "1e-9", "--time-limit=0.5", "a.obj", "out"},
                     [](ImportOptions& o) {
                         // A billionth of a second is accepted: the rule is more than 0, with no
                         // least value. Both ways to give a value, as the next argument and after
                         // "=", are used in this case.
                         o.bounds.stallSeconds = 1e-9;
                         o.bounds.timeLimitSeconds = 0.5;
                     }},
        AcceptedCase{"LongTimes",
                     {"a.obj", "--time-limit", "1e300", "out", "--stall-timeout=86400"},
                     [](ImportOptions& o) {
                         // Options may stand before, between and after the operands. 1e300 still
                         // fits a double and is accepted, unlike 1e400 in the table of wrong
                         // arguments, which overflows one.
                         o.bounds.stallSeconds = 86400;
                         o.bounds.timeLimitSeconds = 1e300;
                     }},
        // A value that starts with a minus is still the value.
        AcceptedCase{"MinusAxis",
                     {"--up", "-Z", "--fit", "Sphere", "--allow-outside", "a.obj", "out"},
                     [](ImportOptions& o) {
                         // "-Z" stands where a value is due, so it is read as the axis and not as
                         // an unknown option. The capitals here and in "Sphere" must not matter.
                         o.up = UpAxis::minusZ;
                         o.fit = Fit::sphere;
                         o.allowOutside = true;
                     }},
        // The last of an option given twice counts.
        AcceptedCase{"LastCounts",
                     {"--fit=height", "--up", "x", "a.obj", "--up=z", "out", "--fit", "view"},
                     [](ImportOptions& o) { o.up = UpAxis::z; }},
        // "-" is an operand; after "--" an option's name is too.
        AcceptedCase{"DashAndOperandsLikeOptions",
                     {"--up", "x", "--", "-", "--up"},
                     [](ImportOptions& o) { o.up = UpAxis::x; },
                     "-",
                     "--up"},
        // "--" ends the options for every argument after it, a flag given a value among them.
        AcceptedCase{"OptionsWithValuesAfterTheEnd",
                     {"--", "--help=yes", "--up="},
                     [](ImportOptions&) {},
                     "--help=yes",
                     "--up="},
        AcceptedCase{
            "HelpAfterTheEnd", {"--", "-h", "--version"}, [](ImportOptions&) {}, "-h", "--version"},
        AcceptedCase{"FitInAnyCase",
                     {"--fit=HEIGHT", "a.obj", "out"},
                     [](ImportOptions& o) { o.fit = Fit::height; }}),
    [](const testing::TestParamInfo<AcceptedCase>& info) { return info.param.name; });

// The plain case from end to end: the result line, the line ends of both files and the state of
// the folder.
TEST(Cli, WritesThePairWithTheViewersLineEndsIntoANewFolderAndSaysWhatItWrote) {
    TemporaryFolder folder;
    const std::string output = folder / "meshes/box"; // created with its parent

    const ImporterRun run = runImporter({fixture("box-quads.obj"), output});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    // The box is 2 wide, 4 high and 1 deep. The larger of width and height is 4, so it is scaled
    // by 1/4 to 0.5 x 1 x 0.25 and centred on the origin. Six quads give 12 triangles, and the
    // corners the quads share are written once, hence 8 vertices.
    EXPECT_EQ(run.out, "meshalon-import: " + output +
                           ": 8 vertices, 12 triangles; bounding box (1, 2, 3) to (3, 6, 4), "
                           "written as (-0.25, -0.5, -0.125) to (0.25, 0.5, 0.125) (fit view: "
                           "0.5 wide, 1 high, 0.25 deep)\n");

    // Read as bytes and searched for a carriage return first: linesOf splits at "\n" and would
    // leave a "\r" at the end of each line without failing.
    const std::string vertices = readFile(output + "/face-vertices.txt");
    EXPECT_EQ(vertices.find('\r'), std::string::npos);
    const auto vertexLines = linesOf(vertices, "\n");
    // ASSERT, since the next line reads element 0, which would not exist in an empty list.
    ASSERT_EQ(vertexLines.size(), 8u);
    EXPECT_EQ(vertexLines[0], "-0.25,-0.5,-0.125");

    // The index file needs CR LF, unlike the vertex file. Splitting at the pair fails the test if
    // the last line ends in a bare "\n".
    const std::string index = readFile(output + "/face-index.txt");
    const auto indexLines = linesOf(index, "\r\n");
    ASSERT_EQ(indexLines.size(), 12u);
    EXPECT_EQ(indexLines[0], "0,1,2");
    // A bare "\n" in the middle of the file would not split a line but stay inside one, so each
    // line is searched for it.
    for (const std::string& line : indexLines)
        EXPECT_EQ(line.find('\n'), std::string::npos);
    expectTidy(output);
}

// The way tools/dev.sh view calls it: the options first, then the two operands.
TEST(Cli, TakesItsOptionsBeforeTheOperands) {
    TemporaryFolder folder;
    // Both ways of giving a value are mixed, and the three limits are set wide enough not to end
    // this small import.
    const ImporterRun run =
        runImporter({"--up", "z", "--stall-timeout=30", "--memory-limit", "1.5", "--time-limit=120",
                     fixture("tower-z-up.stl"), folder / "tower"});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The model is 1 x 2 x 8 with z up. The first box is given in the model's own axes, the second
    // after the turn: 1 wide, 8 high and 2 deep, scaled by 1/8 to 0.125 x 1 x 0.25.
    EXPECT_EQ(run.out, "meshalon-import: " + (folder / "tower") +
                           ": 8 vertices, 12 triangles; bounding box (0, 0, 0) to (1, 2, 8), "
                           "written as (-0.0625, -0.5, -0.125) to (0.0625, 0.5, 0.125) (fit "
                           "view: 0.125 wide, 1 high, 0.25 deep)\n");
}

// An OBJ box of six quads from min to max; a side of no extent gives a sheet.
std::string boxObj(const meshtext::Point& min, const meshtext::Point& max) {
    // The bits of i choose the corner: bit 0 takes max for x, bit 1 for y and bit 2 for z. Corner
    // i = 5 (binary 101) is max x, min y, max z, and is vertex 6 in the file, since OBJ counts
    // from 1.
    std::ostringstream obj;
    for (int i = 0; i < 8; ++i)
        obj << "v " << (i & 1 ? max.x : min.x) << ' ' << (i & 2 ? max.y : min.y) << ' '
            << (i & 4 ? max.z : min.z) << '\n';
    // The faces in order are z min, z max, y min, y max, x min and x max, each listed
    // counter-clockwise as seen from outside. If max.z equals min.z, the four side faces collapse
    // and the first two fall on one another, which leaves the sheet.
    obj << "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
    return obj.str();
}

// A box, a command and the end of the line expected from them. Only the end is kept because the
// start holds a path that is new in each run.
struct FitCase {
    const char* name;
    meshtext::Point min, max;         // of the model, in its own units
    std::vector<std::string> command; // MODEL and OUT stand for the two operands
    const char* written;              // how the line ends
};

class FitTable : public testing::TestWithParam<FitCase> {};

// Puts the box in a file, fills in the paths and compares the start and the end of the line. What
// stands between, the counts and the model's own bounding box, is not checked here.
TEST_P(FitTable, SaysWhichFitAndTheExtentsItGave) {
    TemporaryFolder folder;
    const std::string model = folder / "model.obj";
    const std::string output = folder / "out";
    writeFile(model, boxObj(GetParam().min, GetParam().max));
    // A copy, since test parameters are const. The table is built before the temporary folder
    // exists, so the operands stand there as words and get their real paths here.
    std::vector<std::string> arguments = GetParam().command;
    for (std::string& argument : arguments)
        argument = argument == "MODEL" ? model : argument == "OUT" ? output : argument;

    const ImporterRun run = runImporter(arguments);

    ASSERT_EQ(run.exitCode, 0) << run.err;
    // rfind with position 0 tries the start of the text alone, so this reads as "starts with".
    EXPECT_EQ(run.out.rfind("meshalon-import: " + output + ": ", 0), 0u) << run.out;
    const std::string ending = std::string(GetParam().written) + "\n";
    // Stops the test if the line is shorter than the ending: the subtraction below is unsigned and
    // would wrap, and substr would throw.
    ASSERT_GE(run.out.size(), ending.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending) << run.out;
}

const std::vector<std::string> byDefault{"MODEL", "OUT"};
const std::vector<std::string> bySphere{"--fit", "sphere", "MODEL", "OUT"};
// The option comes after the operands here and before them in bySphere, so the table also tries
// both places.
const std::vector<std::string> byHeight{"MODEL", "OUT", "--fit=height"};

// View divides by the larger of width and height, height by the height, and sphere by the diagonal
// of the box. For 4 x 1 x 1 these are 4, 1 and the square root of 18, about 4.2426, which makes
// the width 1, 4 and 0.94281. The depth counts only for the sphere. The extents follow from the
// rounded coordinates: OffCentre is 0.666666 high, twice 0.333333, not 0.666667. ZUp turns 1 x 3 x
// 2 into 1 wide, 2 high, 3 deep and halves it.
INSTANTIATE_TEST_SUITE_P(
    Boxes, FitTable,
    testing::Values(
        // Wide: by default all of its width is seen; by height it is cut at x = +-0.5.
        FitCase{"Wide",
                {0, 0, 0},
                {4, 1, 1},
                byDefault,
                "written as (-0.5, -0.125, -0.125) to (0.5, 0.125, 0.125) (fit view: 1 wide, "
                "0.25 high, 0.25 deep)"},
        FitCase{"WideInItsSphere",
                {0, 0, 0},
                {4, 1, 1},
                bySphere,
                "written as (-0.471405, -0.117851, -0.117851) to (0.471405, 0.117851, "
                "0.117851) (fit sphere: 0.94281 wide, 0.235702 high, 0.235702 deep)"},
        FitCase{"WideByHeight",
                {0, 0, 0},
                {4, 1, 1},
                byHeight,
                "written as (-2, -0.5, -0.5) to (2, 0.5, 0.5) (fit height: 4 wide, 1 high, 1 "
                "deep)"},
        // Tall: fills the height by default, as by height.
        FitCase{"Tall",
                {0, 0, 0},
                {1, 4, 1},
                byDefault,
                "written as (-0.125, -0.5, -0.125) to (0.125, 0.5, 0.125) (fit view: 0.25 wide, "
                "1 high, 0.25 deep)"},
        FitCase{"TallInItsSphere",
                {0, 0, 0},
                {1, 4, 1},
                bySphere,
                "written as (-0.117851, -0.471405, -0.117851) to (0.117851, 0.471405, "
                "0.117851) (fit sphere: 0.235702 wide, 0.94281 high, 0.235702 deep)"},
        FitCase{"TallByHeight",
                {0, 0, 0},
                {1, 4, 1},
                byHeight,
                "written as (-0.125, -0.5, -0.125) to (0.125, 0.5, 0.125) (fit height: 0.25 "
                "wide, 1 high, 0.25 deep)"},
        // Deep: the depth is not seen at first, so only the sphere takes it in.
        FitCase{"Deep",
                {0, 0, 0},
                {1, 1, 4},
                {"--fit", "view", "MODEL", "OUT"},
                "written as (-0.5, -0.5, -2) to (0.5, 0.5, 2) (fit view: 1 wide, 1 high, 4 "
                "deep)"},
        FitCase{"DeepInItsSphere",
                {0, 0, 0},
                {1, 1, 4},
                bySphere,
                "written as (-0.117851, -0.117851, -0.471405) to (0.117851, 0.117851, "
                "0.471405) (fit sphere: 0.235702 wide, 0.235702 high, 0.94281 deep)"},
        FitCase{"DeepByHeight",
                {0, 0, 0},
                {1, 1, 4},
                byHeight,
                "written as (-0.5, -0.5, -2) to (0.5, 0.5, 2) (fit height: 1 wide, 1 high, 4 "
                "deep)"},
        FitCase{"Flat",
                {0, 0, 0},
                {2, 1, 0},
                byDefault,
                "written as (-0.5, -0.25, 0) to (0.5, 0.25, 0) (fit view: 1 wide, 0.5 high, 0 "
                "deep)"},
        FitCase{"FlatInItsSphere",
                {0, 0, 0},
                {2, 1, 0},
                bySphere,
                "written as (-0.447214, -0.223607, 0) to (0.447214, 0.223607, 0) (fit sphere: "
                "0.894428 wide, 0.447214 high, 0 deep)"},
        FitCase{"FlatByHeight",
                {0, 0, 0},
                {2, 1, 0},
                byHeight,
                "written as (-1, -0.5, 0) to (1, 0.5, 0) (fit height: 2 wide, 1 high, 0 deep)"},
        FitCase{"OffCentre",
                {100, -50, 7},
                {103, -48, 8},
                byDefault,
                "written as (-0.5, -0.333333, -0.166667) to (0.5, 0.333333, 0.166667) (fit "
                "view: 1 wide, 0.666666 high, 0.333334 deep)"},
        FitCase{"OffCentreInItsSphere",
                {100, -50, 7},
                {103, -48, 8},
                bySphere,
                "written as (-0.400892, -0.267261, -0.133631) to (0.400892, 0.267261, "
                "0.133631) (fit sphere: 0.801784 wide, 0.534522 high, 0.267262 deep)"},
        FitCase{"OffCentreByHeight",
                {100, -50, 7},
                {103, -48, 8},
                byHeight,
                "written as (-0.75, -0.5, -0.25) to (0.75, 0.5, 0.25) (fit height: 1.5 wide, 1 "
                "high, 0.5 deep)"},
        // Fitted after the turn: 1 x 3 x 2 made with z up stands 2 high and 3 deep; fitted
        // before it, it would be a third smaller.
        FitCase{"ZUp",
                {0, 0, 0},
                {1, 3, 2},
                {"--up", "z", "MODEL", "OUT"},
                "written as (-0.25, -0.5, -0.75) to (0.25, 0.5, 0.75) (fit view: 0.5 wide, 1 "
                "high, 1.5 deep)"},
        FitCase{"ZUpInItsSphere",
                {0, 0, 0},
                {1, 3, 2},
                {"MODEL", "--up", "z", "--fit=sphere", "OUT"},
                "written as (-0.133631, -0.267261, -0.400892) to (0.133631, 0.267261, "
                "0.400892) (fit sphere: 0.267262 wide, 0.534522 high, 0.801784 deep)"}),
    [](const testing::TestParamInfo<FitCase>& info) { return info.param.name; });

// A control character in a path is written as an escape: the line stays one line.
TEST(Cli, EscapesControlCharactersInPathsToKeepOneLine) {
    TemporaryFolder folder;
    // A real line end and a real tab in the folder's name, both allowed in a file name on Linux.
    const std::string output = folder / "two\nlines\tand a tab";

    const ImporterRun run = runImporter({fixture("box-quads.obj"), output});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The doubled backslashes in this literal stand for one backslash in the output, followed by n
    // or t.
    EXPECT_EQ(run.out.rfind("meshalon-import: " + folder.path().string() +
                                "/two\\nlines\\tand a tab: 8 vertices, 12 triangles;",
                            0),
              0u)
        << run.out;
    // Counted as well, since the check above looks at the start of the output only and would miss
    // a line end further on.
    EXPECT_EQ(linesOf(run.out, "\n").size(), 1u) << run.out;
    expectTidy(output); // the folder has its real name

    // This name holds one backslash and one carriage return. The backslash must be doubled in the
    // message, or a name with a backslash and an r in it would look the same as one with a
    // carriage return.
    const std::string missing = folder / "no\\such\rmodel.obj";
    const ImporterRun refused = runImporter({missing, output});
    EXPECT_EQ(refused.exitCode, 1);
    // Both paths in the line are escaped, the model's and the output folder's. The folder exists
    // from the first run, and a refused model must leave it alone.
    EXPECT_EQ(refused.err, "meshalon-import: " + folder.path().string() +
                               "/no\\\\such\\rmodel.obj: cannot open: No such file or directory; " +
                               folder.path().string() +
                               "/two\\nlines\\tand a tab is left as it was\n");
}

// An import that must end with status 1. Options are added after the operands; the two last fields
// have defaults, so most cases give a name, a model and a reason.
struct FailureCase {
    const char* name;
    std::string model;
    std::string reason; // what follows "meshalon-import: MODEL: "
    std::vector<std::string> options = {};
    bool childrenIgnored = false; // started with SIGCHLD ignored
};

void PrintTo(const FailureCase& failure, std::ostream* out) {
    *out << failure.name;
}

class FailedImport : public testing::TestWithParam<FailureCase> {};

// Twenty seconds at most: a reader that loops for ever is ended after one.
TEST_P(FailedImport, SaysWhyInOneLineAndLeavesTheOldPair) {
    // The old pair lies directly in the temporary folder, so a file the importer made there and
    // did not remove would show up at the end.
    TemporaryFolder folder;
    writeOldPair(folder.path());

    // The stall bound of 1 second applies to the whole table, so a reader that hangs is ended long
    // before the 20 seconds allowed for the run.
    std::vector<std::string> arguments{"--stall-timeout", "1", GetParam().model,
                                       folder.path().string()};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    const ImporterRun run =
        runImporter(arguments, importtest::Output::captured, 0, {}, 20, GetParam().childrenIgnored);

    EXPECT_EQ(run.exitCode, 1);
    const std::string prefix = "meshalon-import: " + GetParam().model + ": ";
    // Only the start of the reason is compared, as some reasons go on with the model reader's own
    // words after "cannot read as a model: ".
    EXPECT_EQ(run.err.rfind(prefix + GetParam().reason, 0), 0u) << run.err;
    // A refusal as a reader's failure: the line says what the folder holds.
    const std::string left = "; " + folder.path().string() + " is left as it was\n";
    // The length is checked first because the position is an unsigned difference, which would wrap
    // if the line were shorter than the expected end.
    EXPECT_TRUE(run.err.size() > left.size() &&
                run.err.compare(run.err.size() - left.size(), left.size(), left) == 0)
        << run.err;
    // One line even if the reader library gives a message of several lines or prints something of
    // its own.
    EXPECT_EQ(linesOf(run.err, "\n").size(), 1u) << run.err;
    EXPECT_TRUE(run.out.empty());
    expectOldPairOnly(folder.path());
}

// "nothing new for 1 s" repeats the --stall-timeout the test passes, so the two must change
// together. The 2 GB in the last two cases is the default bound that such tiny files get, as no
// --memory-limit is given. A flat model is refused for --fit height; the view needs either width
// or height and refuses only when both are zero.
INSTANTIATE_TEST_SUITE_P(
    Models, FailedImport,
    testing::Values(
        FailureCase{"Missing", fixture("no-such-model.obj"),
                    "cannot open: No such file or directory"},
        FailureCase{"Empty", fixture("empty.obj"), "is empty"},
        FailureCase{"UnknownFormat", fixture("unknown.xyzzy"), "cannot read as a model: "},
        FailureCase{"Broken", fixture("broken.gltf"), "cannot read as a model: "},
        FailureCase{"NoFaces", fixture("no-faces.obj"),
                    "has no triangles (points, lines and collapsed triangles are not faces)"},
        FailureCase{"OnlyACollapsedTriangle", fixture("degenerate.obj"), "has no triangles"},
        FailureCase{"ZeroHeight",
                    fixture("flat.obj"),
                    "has zero height (every vertex has y = 0), so there is nothing to scale",
                    {"--fit", "height"}},
        FailureCase{"ZeroWidthAndHeight", fixture("line-along-z.obj"),
                    "has zero width and height (every vertex has x = 0 and y = 0), so there is "
                    "nothing to fit to the view; --fit sphere or another --up fits it"},
        // assimp keeps coordinates as 32-bit floats: the reason says so.
        FailureCase{"BeyondAFloat", fixture("beyond-float.obj"),
                    "has a vertex at (inf,0,0), a coordinate that is not a finite number "
                    "(coordinates are stored as 32-bit floats: anything beyond +-3.4e38 is out "
                    "of their range)"},
        FailureCase{"BelowAFloat", fixture("below-float.obj"),
                    "has no triangles: each of its faces has two corners in one place as read "
                    "(coordinates are stored as 32-bit floats, which keep about 7 digits and read "
                    "anything nearer 0 than 1e-45 as 0)"},
        FailureCase{"NotFinite", fixture("not-finite.ply"),
                    "has a vertex at (0,inf,0), a coordinate that is not a finite number"},
        // What assimp would draw in the place of what is not there is not the model.
        FailureCase{"OnlyMotion", fixture("motion.bvh"),
                    "holds only motion (a skeleton and its animation), no mesh"},
        FailureCase{"SceneOfMissingObjects", fixture("scene-missing-objects.lws"),
                    "names " + fixture("no-such-object.obj") +
                        ", a part of the scene, which is not there"},
        // Faults of assimp's own readers (tests/fuzz/findings): ended, each with its reason.
        FailureCase{"ReaderCrashesOnOff", finding("assimp-off-segfault.off"),
                    "the model reader crashed on this file (Segmentation fault)"},
        FailureCase{"ReaderCrashesOnGltf", finding("assimp-gltf-segfault.gltf"),
                    "the model reader crashed on this file (Segmentation fault)"},
        // Started with SIGCHLD ignored, the system would reap the reader and its crash read
        // as "ended without an answer (exit status 0)".
        FailureCase{"ReaderCrashesWhileChildrenAreIgnored",
                    finding("assimp-off-segfault.off"),
                    "the model reader crashed on this file (Segmentation fault)",
                    {},
                    true},
        FailureCase{"ReaderLoopsForEver", finding("assimp-ply-endless-loop.ply"),
                    "the model reader stopped making progress (nothing new for 1 s) and was "
                    "ended (--stall-timeout sets the bound)"},
        // The OpenGEX reader's parser prints "nullptr returned by creating DDLNode." on its
        // own, which reached the terminal as a line of the importer's.
        FailureCase{"ReaderThatPrints", fixture("camera-only.ogex"),
                    "has no triangles (points, lines and collapsed triangles are not faces)"},
        FailureCase{
            "PlyHeaderAsksForGigabytes", finding("assimp-ply-400m-vertices.ply"),
            "the model reader would need more than 2 GB for a file of 260 bytes on the disk "
            "and was ended"},
        FailureCase{"OffHeaderAsksForGigabytes", finding("assimp-off-400m-vertices.off"),
                    "the model reader would need more than 2 GB for a file of 44 bytes on the disk "
                    "and was ended"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// What stands in the model's place is made by a function, since it has to be created in the
// temporary folder of the test that runs.
struct NotAFileCase {
    const char* name;
    // Makes what stands in the model's place in folder; returns the model's path.
    std::function<std::string(const fs::path& folder)> make;
    const char* reason;
};

void PrintTo(const NotAFileCase& notAFile, std::ostream* out) {
    *out << notAFile.name;
}

class NotAModelFile : public testing::TestWithParam<NotAFileCase> {};

// Refused at once, whatever the bounds: a FIFO held the open of the readability check until a
// writer came, and ended only at the stall bound, as "stopped making progress".
TEST_P(NotAModelFile, IsRefusedAtOnceInOneLine) {
    TemporaryFolder folder;
    const std::string model = GetParam().make(folder.path());
    // No stall bound is passed, so the default holds, and the run's own 20 seconds are there to
    // end an importer that waits on the model.
    const ImporterRun run =
        runImporter({model, folder / "out"}, importtest::Output::captured, 0, {}, 20);

    EXPECT_EQ(run.exitCode, 1);
    // The whole line is compared: the kind of thing found is named, and it is not reported as a
    // reading fault or a timeout.
    EXPECT_EQ(run.err, "meshalon-import: " + model + ": " + GetParam().reason + "; " +
                           (folder / "out") + " is left as it was\n");
    EXPECT_TRUE(run.out.empty());
    // The folder was not there before, so "left as it was" has to mean that it was not created
    // either.
    EXPECT_FALSE(fs::exists(folder / "out"));
}

// The kind is judged through a symbolic link, as the link to a FIFO shows. The character device
// would give zeros without end if it were read.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NotAModelFile,
    testing::Values(NotAFileCase{"Fifo",
                                 [](const fs::path& folder) {
                                     // EXPECT rather than ASSERT, as the lambda returns a string.
                                     // Mode 0600 lets the test's own user open the FIFO, so a
                                     // refusal cannot come from missing permissions.
                                     EXPECT_EQ(::mkfifo((folder / "model.obj").c_str(), 0600), 0);
                                     return (folder / "model.obj").string();
                                 },
                                 "is a FIFO, not a model file"},
                    NotAFileCase{"LinkToAFifo",
                                 [](const fs::path& folder) {
                                     // The FIFO has another name than the link, and the message
                                     // must name the link, which is the path the user typed.
                                     EXPECT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
                                     // The target is relative and so is resolved from the folder
                                     // that holds the link, wherever the test itself runs.
                                     fs::create_symlink("pipe", folder / "model.stl");
                                     return (folder / "model.stl").string();
                                 },
                                 "is a FIFO, not a model file"},
                    NotAFileCase{"Folder",
                                 [](const fs::path& folder) {
                                     // The folder has a model's file ending, so the name alone
                                     // cannot be what gets it refused.
                                     fs::create_directory(folder / "model.obj");
                                     return (folder / "model.obj").string();
                                 },
                                 "is a folder, not a model file"},
                    NotAFileCase{"CharacterDevice",
                                 [](const fs::path&) { return std::string("/dev/zero"); },
                                 "is a character device, not a model file"}),
    [](const testing::TestParamInfo<NotAFileCase>& info) { return info.param.name; });

TEST(Cli, EndsAReaderThatAsksForGigabytesBeforeItHasThem) {
    TemporaryFolder folder;
    // No options, so the default memory bound applies. The message for this model is checked among
    // the failed imports; here the matter is how much memory was really held.
    const ImporterRun run = runImporter({finding("assimp-ply-400m-vertices.ply"), folder / "out"});
    EXPECT_EQ(run.exitCode, 1);
    // assimp would reserve 4.7 GB; the sanitizers' own memory stays below a few hundred MB.
    EXPECT_LT(run.peakKilobytes, 1024 * 1024) << "KiB at the peak";
    // The reader is ended before anything is written, so not even an empty output folder may
    // appear.
    EXPECT_FALSE(fs::exists(folder / "out"));
}

TEST(Cli, NamesTheOutputFileItCannotReplace) {
    TemporaryFolder folder;
    // One name holds an ordinary file that could be replaced and the other one cannot be, so an
    // importer that replaced the first before looking at the second would leave a mixed pair.
    writeFile(folder / "face-vertices.txt", "old\n");
    // A folder with something in it: neither a rename over it nor a plain removal can take it out
    // of the way.
    fs::create_directories(folder.path() / "face-index.txt" / "in-the-way");
    // Taken before the run, so the comparison at the end covers the old vertex file and what the
    // folder in the way holds.
    const auto before = wholeOf(folder.path());

    const ImporterRun run = runImporter({fixture("box.stl"), folder.path().string()});

    // Status 3 stands for an output that cannot be written, where a refused model gives 1.
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "meshalon-import: " + (folder / "face-index.txt") +
                           ": is a folder, in the way of the file; " + folder.path().string() +
                           " is left as it was\n");
    EXPECT_EQ(wholeOf(folder.path()), before);
}

TEST(Cli, StopsAtAFileSizeLimitAndLeavesTheOldPair) {
    TemporaryFolder folder;
    // Written by the test process, which the limit does not touch: it is passed to the importer's
    // run. The 1600 vertices at about 20 bytes each go well past the 8192 bytes allowed.
    writeFile(folder / "sheet.obj", sheetObj(40)); // a vertex file of about 30 kB
    const fs::path output = folder.path() / "out";
    writeOldPair(output);

    // ulimit -f 8: 8 kB.
    const ImporterRun run =
        runImporter({folder / "sheet.obj", output.string()}, importtest::Output::captured, 8192);

    // Going past the limit raises SIGXFSZ, whose default action ends the process. An exit status
    // of 3 shows that the importer outlives it and handles the failed write, as it must to remove
    // what it had begun.
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.err, "meshalon-import: " + (output / "face-vertices.txt").string() +
                           ": cannot write: File too large; " + output.string() +
                           " is left as it was\n");
    // The half-written vertex file must be gone too, not just the old pair still there.
    expectOldPairOnly(output);
}

TEST(Cli, SaysSoWhenItsOutputIsClosed) {
    TemporaryFolder folder;
    writeOldPair(folder.path());

    const ImporterRun run =
        runImporter({fixture("box.stl"), folder.path().string()}, importtest::Output::closedPipe);

    // As any program writing into a closed pipe: ended by SIGPIPE, but with a word first.
    EXPECT_EQ(run.signal, SIGPIPE);
    // The result line is written once the pair is in place, so the message has to say the new pair
    // is there rather than that the folder is as it was. A caller that sees the signal alone could
    // think the import had failed.
    EXPECT_EQ(run.err, "meshalon-import: " + folder.path().string() +
                           ": stopped by SIGPIPE (Broken pipe) after the new pair was put in "
                           "place\n");
    // Twelve lines are the new box; the old index has a single line, so this shows which pair the
    // folder now holds.
    EXPECT_EQ(linesOf(readFile(folder / "face-index.txt"), "\r\n").size(), 12u);
    expectTidy(folder.path());
}

// The two ways standard error can fail: a pipe nobody reads, where a write raises SIGPIPE, and a
// full device, where it just fails.
struct ClosedErrorCase {
    const char* name;
    importtest::Output output;
};

void PrintTo(const ClosedErrorCase& error, std::ostream* out) {
    *out << error.name;
}

class ClosedStandardError : public testing::TestWithParam<ClosedErrorCase> {};

// Large enough that progress is told on standard error while it is read, merged and written.
TEST_P(ClosedStandardError, NeverStopsAnImportButTheStatusSaysALineWasLost) {
    TemporaryFolder folder;
    // The size sets the length of the run: 2 * 709 * 709 = 1,005,362 triangles. The assertion
    // below keeps a smaller sheet, which might finish before any progress is told, from emptying
    // the test of meaning.
    constexpr int rows = 710;
    constexpr std::size_t triangles = 2 * (rows - 1) * (rows - 1);
    static_assert(triangles > 1'000'000);
    writeFile(folder / "sheet.stl", sheetStl(rows));
    const fs::path output = folder.path() / "out";

    // Standard output still works in these runs; only standard error is closed or full, so the
    // result line can be checked below.
    const ImporterRun run =
        runImporter({"--up", "z", folder / "sheet.stl", output.string()}, GetParam().output);

    EXPECT_EQ(run.signal, 0);
    // Status 4 means the import was done but a line meant for standard error was lost. Compare
    // SaysSoWhenItsOutputIsClosed, where a closed standard output ends the program by SIGPIPE.
    EXPECT_EQ(run.exitCode, 4);
    // The STL holds 3 * 1,005,362 = 3,016,086 corners, and merging equal ones must bring them back
    // to the 710 * 710 = 504,100 vertices of the sheet.
    EXPECT_NE(run.out.find(": " + std::to_string(rows * rows) + " vertices, " +
                           std::to_string(triangles) + " triangles;"),
              std::string::npos)
        << run.out;
    // The written file is counted too: the result line alone would not show that the index was cut
    // short.
    EXPECT_EQ(linesOf(readFile(output / "face-index.txt"), "\r\n").size(), triangles);
    expectTidy(output);

    // A refusal still says so in its status, with nowhere to say why.
    const ImporterRun refused =
        runImporter({fixture("empty.obj"), output.string()}, GetParam().output);
    EXPECT_EQ(refused.signal, 0);
    // The refusal goes before the lost line: the status is 1, not 4, so a caller still learns that
    // there is no new pair.
    EXPECT_EQ(refused.exitCode, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ClosedStandardError,
    testing::Values(ClosedErrorCase{"ClosedPipe", importtest::Output::closedErrorPipe},
                    ClosedErrorCase{"FullDevice", importtest::Output::fullError}),
    [](const testing::TestParamInfo<ClosedErrorCase>& info) { return info.param.name; });

// Several runs at once into a folder whose parents do not exist yet: each makes what is
// missing or finds it made, and they take turns at the pair.
TEST(Cli, RunsAtOnceIntoAMissingNestedFolderTakeTurns) {
    TemporaryFolder folder;
    // None of a, b, c and d exists, so the eight runs race for each level, and a folder that
    // another run has just made must not count as an error.
    const std::string output = folder / "a/b/c/d";
    // Sized before the threads start and not changed after, so the references they hold stay
    // valid. Each thread writes to its own element, which needs no lock.
    std::vector<ImporterRun> runs(8);
    std::vector<std::thread> importers;
    for (ImporterRun& run : runs)
        importers.emplace_back([&run, &output] {
            run = runImporter({fixture("box.stl"), output});
        });
    // Both the results and the folder are looked at after the last thread has ended; before that a
    // run could still be writing.
    for (std::thread& importer : importers)
        importer.join();

    // Each run has to succeed: waiting for its turn is allowed, giving up because another run
    // holds the folder is not.
    for (const ImporterRun& run : runs)
        EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(linesOf(readFile(output + "/face-index.txt"), "\r\n").size(), 12u);
    // Eight imports, one after another, must leave no more behind than a single one does.
    expectTidy(output);
}

// Waits until a name that starts with prefix appears in folder, for at most the import's
// deadline; one that never does fails the test.
void waitForFile(const fs::path& folder, const std::string& prefix) {
    // The watch is set before the folder is first listed. A name made before the listing is found
    // by it, and one made after it leaves an event that wakes poll, so none falls in between. The
    // folder must exist already.
    const int watch = inotify_init1(IN_CLOEXEC);
    // IN_CREATE tells of names made in the folder itself, not of names renamed into it or made
    // deeper down, so the prefix must belong to something created right there.
    inotify_add_watch(watch, folder.c_str(), IN_CREATE);
    // The steady clock does not jump when the system's time is set, so the wait can be neither cut
    // short nor drawn out by that.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(importtest::importDeadlineSeconds);
    for (;;) {
        // The folder is listed anew on each round, so an event serves only to wake the loop, and
        // its name need not be read.
        for (const std::string& name : entriesOf(folder))
            if (name.rfind(prefix, 0) == 0) {
                ::close(watch);
                // The watch is closed on this way out and once more at the end for the failed
                // wait, so neither leaks the descriptor.
                return;
            }
        // Worked out afresh each round, so events for other names use up the time and cannot
        // extend it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{watch, POLLIN, 0};
        // Aligned as inotify's records need, and far larger than one record with the longest file
        // name, since a read into a buffer too small for the next event fails. The content is
        // thrown away.
        alignas(inotify_event) char events[4096];
        // The order matters: a negative timeout would make poll wait for ever, so the time left is
        // tested first; and the read comes after poll has reported data, so it does not block. The
        // read also empties the queue, or poll would return at once on each later round.
        if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) <= 0 ||
            ::read(watch, events, sizeof events) <= 0)
            break;
    }
    // Marks the test as failed without leaving it, so the caller goes on and still sends its
    // signal, which ends the importer.
    ADD_FAILURE() << "no " << prefix << "* appeared in " << folder.string() << " within "
                  << importtest::importDeadlineSeconds << " s";
    ::close(watch);
}

TEST(Cli, StopsCleanlyOnSigtermWhileWriting) {
    TemporaryFolder folder;
    // 160,000 vertices, large enough that writing is still under way when the signal arrives after
    // the first new name is seen.
    writeFile(folder / "sheet.obj", sheetObj(400)); // about 3 MB to write
    const fs::path output = folder.path() / "out";
    writeOldPair(output);

    // The function given last gets the importer's process id while it runs. It waits for a name
    // starting with ".pair.new-", the sign that writing has begun, rather than for a fixed time.
    // The watch needs the output folder, which writeOldPair has made.
    const ImporterRun run = runImporter({folder / "sheet.obj", output.string()},
                                        importtest::Output::captured, 0, [&output](pid_t importer) {
                                            waitForFile(output, ".pair.new-");
                                            ::kill(importer, SIGTERM);
                                        });

    // The importer must end by the signal itself, not with an exit status, so that a shell or
    // script that started it sees it was stopped.
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(run.err, "meshalon-import: " + output.string() +
                           ": stopped by SIGTERM (Terminated); " + output.string() +
                           " is left as it was\n");
    // The new pair begun under ".pair.new-" has to be removed as well; any rest of it would be an
    // extra name in the folder.
    expectOldPairOnly(output);
}

class StopWhileReading : public testing::TestWithParam<int> {};

TEST_P(StopWhileReading, EndsTheReaderAndLeavesTheFolder) {
    TemporaryFolder folder;
    writeOldPair(folder.path());
    const int signal = GetParam();

    // A reader that would never end by itself, and no stall bound before the deadline.
    const ImporterRun run = runImporter(
        {finding("assimp-ply-endless-loop.ply"), folder.path().string()},
        importtest::Output::captured, 0,
        [signal](pid_t importer) {
            // Time for the importer to start and hand the model to its reader. Nothing appears in
            // the folder at this stage that could be waited for, as
            // StopsCleanlyOnSigtermWhileWriting does.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(importer, signal);
        },
        20);

    // Each signal is passed on as the cause of the end, not turned into one common status.
    EXPECT_EQ(run.signal, signal);
    // The rest of the line names the signal and so differs between the cases; the part they share
    // is enough here.
    EXPECT_NE(run.err.find(": stopped by "), std::string::npos) << run.err;
    EXPECT_EQ(linesOf(run.err, "\n").size(), 1u) << run.err;
    // Stopped while reading, so nothing may have been written yet, and the old pair is still the
    // two plain files and not a generation.
    expectOldPairOnly(folder.path());
}

// An interrupt from the keyboard, a request to end and a closed terminal: the three usual ways a
// run is stopped from outside.
INSTANTIATE_TEST_SUITE_P(Signals, StopWhileReading, testing::Values(SIGINT, SIGTERM, SIGHUP));

// A folder an earlier version wrote holds the two files themselves: the first import makes them
// a generation, which stays beside the new one until the next, and says nothing more of it.
TEST(Cli, TakesInAFolderOfAnEarlierVersion) {
    TemporaryFolder folder;
    writeOldPair(folder.path());

    // Any good model will do; this one gives 12 triangles against the old pair's one, so the two
    // pairs cannot be confused.
    const ImporterRun run = runImporter({fixture("box.off"), folder.path().string()});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Taken from "(fit view" to the end of the output, so a remark about the old files after the
    // result would fail the test.
    EXPECT_EQ(run.out.substr(run.out.find("(fit view")),
              "(fit view: 0.5 wide, 1 high, 0.25 deep)\n");
    // The new pair is found under the same name as before, so a reader of the folder need not know
    // that it now holds generations.
    EXPECT_EQ(linesOf(readFile(folder / "face-index.txt"), "\r\n").size(), 12u);
    expectTidy(folder.path());
    int old = 0;
    // Searched by content, not by path, so the test does not depend on what a generation is
    // called. The two old texts differ, so a file counts once at most; 2 means that both survive,
    // and a second copy of either would give more.
    for (const auto& [path, content] : wholeOf(folder.path()))
        old += content == oldVertices || content == oldIndex;
    EXPECT_EQ(old, 2) << "the old pair, in the generation before the new one";
}

} // namespace
