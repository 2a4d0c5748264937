// meshalon-import as a user runs it: arguments, exit status, messages and the files it leaves.

#include "ImportTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sstream>
#include <vector>

extern char** environ;

namespace {

using importtest::fixture;
using importtest::readFile;
using importtest::snapshotOf;
using importtest::TemporaryFolder;

struct ImporterRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the importer with the given arguments, its output caught in files.
ImporterRun runImporter(const std::vector<std::string>& arguments) {
    TemporaryFolder captured;
    const std::string outPath = captured / "stdout";
    const std::string errPath = captured / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> all{MESHALON_IMPORT_EXE};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    ImporterRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

std::vector<std::string> linesOf(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(end, start)) != std::string::npos;
         start = found + end.size())
        lines.push_back(text.substr(start, found - start));
    EXPECT_EQ(start, text.size()) << "the last line has no line end";
    return lines;
}

TEST(Cli, HelpGoesToStandardOutput) {
    const ImporterRun run = runImporter({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("Usage: meshalon-import MODEL OUTPUT_DIR\n", 0), 0u) << run.out;
    EXPECT_TRUE(run.err.empty());
}

class WrongArguments : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(WrongArguments, GiveTheUsageAndExitStatusTwo) {
    const ImporterRun run = runImporter(GetParam());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("Usage: meshalon-import MODEL OUTPUT_DIR"), std::string::npos);
    EXPECT_TRUE(run.out.empty());
}

INSTANTIATE_TEST_SUITE_P(Counts, WrongArguments,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"model.obj"},
                                         std::vector<std::string>{"a.obj", "out", "extra"}));

TEST(Cli, WritesThePairWithTheViewersLineEndsAndSaysWhatItWrote) {
    TemporaryFolder folder;
    const std::string output = folder / "mesh"; // created by the importer

    const ImporterRun run = runImporter({fixture("box-quads.obj"), output});

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_EQ(run.out, "meshalon-import: " + output +
                           ": 8 vertices, 12 triangles; bounding box (1, 2, 3) to (3, 6, 4), "
                           "written as (-0.25, -0.5, -0.125) to (0.25, 0.5, 0.125)\n");

    const std::string vertices = readFile(output + "/face-vertices.txt");
    EXPECT_EQ(vertices.find('\r'), std::string::npos);
    const auto vertexLines = linesOf(vertices, "\n");
    ASSERT_EQ(vertexLines.size(), 8u);
    EXPECT_EQ(vertexLines[0], "-0.25,-0.5,-0.125");

    const std::string index = readFile(output + "/face-index.txt");
    const auto indexLines = linesOf(index, "\r\n");
    ASSERT_EQ(indexLines.size(), 12u);
    EXPECT_EQ(indexLines[0], "0,1,2");
    for (const std::string& line : indexLines)
        EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(importtest::entriesOf(output).size(), 2u);
}

struct FailureCase {
    const char* name;
    std::string model;
    std::string reason; // what follows "meshalon-import: MODEL: "
};

class FailedImport : public testing::TestWithParam<FailureCase> {};

TEST_P(FailedImport, SaysWhyInOneLineAndLeavesTheOldPair) {
    TemporaryFolder folder;
    importtest::writeFile(folder / "face-vertices.txt", "0,0.5,0\n1,-0.5,0\n0,-0.5,0\n");
    importtest::writeFile(folder / "face-index.txt", "0,1,2\r\n");
    const auto before = snapshotOf(folder.path());

    const ImporterRun run = runImporter({GetParam().model, folder.path().string()});

    EXPECT_EQ(run.exitCode, 1);
    const std::string prefix = "meshalon-import: " + GetParam().model + ": ";
    EXPECT_EQ(run.err.rfind(prefix + GetParam().reason, 0), 0u) << run.err;
    EXPECT_EQ(linesOf(run.err, "\n").size(), 1u) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(snapshotOf(folder.path()), before);
}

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
        FailureCase{"ZeroHeight", fixture("flat.obj"),
                    "has zero height (every vertex has y = 0), so there is nothing to scale"},
        FailureCase{"NotFinite", fixture("not-finite.ply"),
                    "has a vertex at (0,inf,0), a coordinate that is not a finite number"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MESHALON_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MESHALON_ASAN 1
#endif

// Files on which assimp's own readers crash: the importer still ends with one line and
// leaves the old pair alone.
TEST(Cli, SurvivesAReaderThatCrashes) {
#ifdef MESHALON_ASAN
    GTEST_SKIP() << "the sanitizer reports the crash in the child itself";
#endif
    for (const char* name : {"assimp-off-segfault.off", "assimp-gltf-segfault.gltf"}) {
        const std::string model = fixture(std::string("../../fuzz/findings/") + name);
        TemporaryFolder folder;
        importtest::writeFile(folder / "face-vertices.txt", "0,0.5,0\n1,-0.5,0\n0,-0.5,0\n");
        importtest::writeFile(folder / "face-index.txt", "0,1,2\r\n");
        const auto before = snapshotOf(folder.path());

        const ImporterRun run = runImporter({model, folder.path().string()});

        EXPECT_EQ(run.exitCode, 1) << name;
        EXPECT_EQ(run.err, "meshalon-import: " + model +
                               ": the model reader crashed on this file (Segmentation fault); " +
                               folder.path().string() + " is left as it was\n");
        EXPECT_TRUE(run.out.empty());
        EXPECT_EQ(snapshotOf(folder.path()), before);
    }
}

TEST(Cli, NamesTheOutputFileItCannotReplace) {
    TemporaryFolder folder;
    importtest::writeFile(folder / "face-vertices.txt", "old\n");
    importtest::fs::create_directories(folder.path() / "face-index.txt" / "in-the-way");
    const auto before = snapshotOf(folder.path());

    const ImporterRun run = runImporter({fixture("box.stl"), folder.path().string()});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("meshalon-import: " + (folder / "face-index.txt") + ": is a folder", 0),
              0u)
        << run.err;
    EXPECT_EQ(snapshotOf(folder.path()), before);
}

} // namespace
