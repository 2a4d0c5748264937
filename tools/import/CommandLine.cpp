#include "tools/import/CommandLine.h"

#include "tools/version/VersionText.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

namespace meshalon_import {

namespace {

// What every option starts from, and what the usage says it starts from.
const ImportOptions defaults;

// Below a megabyte no reader starts, and 0 bytes would mean the default bound.
constexpr double leastGigabytes = 1e-3;
constexpr double mostGigabytes = 1e9;
constexpr const char* gigabyteRange = "0.001 (one megabyte) to 1e9";

// Where the help starts in the usage, and the usage's width.
constexpr std::size_t helpColumn = 23;
constexpr std::size_t usageWidth = 80;

const std::vector<std::string> axisNames = {"x", "y", "z", "-x", "-y", "-z"};
// Each fit, with what the usage says of it.
const std::vector<std::pair<Fit, const char*>> fits = {
    {Fit::view, "makes the larger of its width and height 1.0, so that all of it shows as it "
                "first faces the viewer"},
    {Fit::sphere, "puts the vertex farthest from the centre 0.5 from it, so that no turn of the "
                  "sliders takes a part out of the view"},
    {Fit::height, "makes it 1.0 high, whatever its width"},
};

std::string quoted(const std::string& value) {
    return "\"" + value + "\"";
}

std::string number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// "a, b or c", or with another word before the last.
std::string listed(const std::vector<std::string>& names, const std::string& last = "or") {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " " + last + " " : ", ") + names[i];
    return text;
}

std::vector<std::string> fitNames() {
    std::vector<std::string> names;
    for (const auto& [fit, unused] : fits)
        names.emplace_back(nameOf(fit));
    return names;
}

std::string axisName(UpAxis up) {
    return *std::find_if(axisNames.begin(), axisNames.end(),
                         [up](const std::string& name) { return upAxisNamed(name) == up; });
}

// The whole of text as a finite number, or false.
bool finiteNumber(const std::string& text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end != text.c_str() && *end == '\0' && std::isfinite(value);
}

// Seconds, more than 0: the complaint, or "" with seconds set.
std::string secondsFrom(const std::string& value, double& seconds) {
    double read = 0;
    if (!finiteNumber(value, read))
        return "takes a number of seconds, not " + quoted(value);
    if (read <= 0)
        return "takes more than 0 seconds, not " + quoted(value);
    seconds = read;
    return "";
}

std::string fitHelp() {
    std::string text = "how the model is scaled into the view:";
    for (const auto& [fit, what] : fits)
        text += std::string(fit == fits.front().first ? " " : "; ") + nameOf(fit) +
                (fit == defaults.fit ? " (default) " : " ") + what;
    return text;
}

// One option: its names, its value's name (none for a flag), its help, and what it does with
// what was typed: sets its field of line and returns "", or returns its complaint, which follows
// the option's name.
struct Option {
    const char* name;
    char letter; // its short form, or 0
    const char* valueName;
    std::string help;
    std::function<std::string(const std::string& value, CommandLine& line)> take;

    std::string typedName() const { return std::string("--") + name; }
};

// --help and --version answer whatever else is asked for; the first of them counts.
void answerWith(CommandLine& line, CommandLine::Kind kind) {
    if (line.kind == CommandLine::Kind::import)
        line.kind = kind;
}

// Every option, in the order of the usage.
const std::vector<Option>& options() {
    static const std::vector<Option> declared = {
        {"up", 0, "AXIS",
         "the model's axis that points up: " + listed(axisNames) + " (default " +
             axisName(defaults.up) + "; STL and most CAD and scanner output: z)",
         [](const std::string& value, CommandLine& line) -> std::string {
             if (const auto up = upAxisNamed(value)) {
                 line.options.up = *up;
                 return "";
             }
             return "takes " + listed(axisNames) + ", not " + quoted(value);
         }},
        {"fit", 0, "FIT", fitHelp(),
         [](const std::string& value, CommandLine& line) -> std::string {
             if (const auto fit = fitNamed(value)) {
                 line.options.fit = *fit;
                 return "";
             }
             return "takes " + listed(fitNames()) + ", not " + quoted(value);
         }},
        {"stall-timeout", 0, "SECONDS",
         "end the reading process when it gets no further for SECONDS (default " +
             number(defaults.bounds.stallSeconds) + ")",
         [](const std::string& value, CommandLine& line) {
             return secondsFrom(value, line.options.bounds.stallSeconds);
         }},
        {"time-limit", 0, "SECONDS",
         "end the reading process when it has run for SECONDS, however far it gets (default " +
             number(defaults.bounds.timeLimitSeconds) + ")",
         [](const std::string& value, CommandLine& line) {
             return secondsFrom(value, line.options.bounds.timeLimitSeconds);
         }},
        {"memory-limit", 0, "GB",
         "end the reading process when it holds more than GB gigabytes, " +
             std::string(gigabyteRange) +
             " (default: " + number(double(defaults.bounds.perFileByte)) +
             " bytes for each byte the model's files hold on the disk, at least " +
             number(double(defaults.bounds.floor) / 1e9) + " GB and at most the machine's memory)",
         [](const std::string& value, CommandLine& line) -> std::string {
             double gigabytes = 0;
             if (!finiteNumber(value, gigabytes))
                 return "takes a number of gigabytes, not " + quoted(value);
             if (gigabytes < leastGigabytes || gigabytes > mostGigabytes)
                 return "takes " + std::string(gigabyteRange) + " gigabytes, not " + quoted(value);
             line.options.bounds.fixed = std::uint64_t(gigabytes * 1e9);
             return "";
         }},
        {"allow-outside", 0, nullptr,
         "let the model name files outside its folder and its subfolders",
         [](const std::string&, CommandLine& line) {
             line.options.allowOutside = true;
             return std::string();
         }},
        {"help", 'h', nullptr, "print the usage and exit",
         [](const std::string&, CommandLine& line) {
             answerWith(line, CommandLine::Kind::help);
             return std::string();
         }},
        {"version", 0, nullptr, "print the version and exit",
         [](const std::string&, CommandLine& line) {
             answerWith(line, CommandLine::Kind::version);
             return std::string();
         }},
    };
    return declared;
}

// What getopt_long returns for options()[i]: its letter, or a number above every character.
int codeOf(std::size_t i) {
    return options()[i].letter != 0 ? options()[i].letter : 256 + int(i);
}

const Option* optionWithCode(int code) {
    for (std::size_t i = 0; i < options().size(); ++i)
        if (codeOf(i) == code)
            return &options()[i];
    return nullptr;
}

// The operands as typed, counted and named: "none", "1 argument: "a"", "2 arguments: "a" and
// "b"".
std::string operandsTyped(const std::vector<std::string>& typed) {
    if (typed.empty())
        return "none";
    std::vector<std::string> names;
    for (const std::string& operand : typed)
        names.push_back(quoted(operand));
    return std::to_string(typed.size()) + (typed.size() == 1 ? " argument: " : " arguments: ") +
           listed(names, "and");
}

// Breaks text into lines that fit beside the names, each but the first indented to the help's
// column.
std::string wrapped(const std::string& text) {
    std::istringstream words(text);
    std::string lines, line, word;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > usageWidth - helpColumn) {
            lines += line + "\n" + std::string(helpColumn, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return lines + line;
}

// "  -h, --help           print ...", as GNU programs put it; names too long for the column
// get a line of their own.
std::string usageEntry(const Option& entry) {
    std::string names = "  ";
    if (entry.letter != 0)
        names += std::string("-") + entry.letter + ", ";
    names += entry.typedName();
    if (entry.valueName != nullptr)
        names += std::string(" ") + entry.valueName;
    names += names.size() < helpColumn ? std::string(helpColumn - names.size(), ' ')
                                       : "\n" + std::string(helpColumn, ' ');
    return names + wrapped(entry.help) + "\n";
}

} // namespace

// glibc's getopt_long parses, in the order typed (so that a complaint names the argument as it
// was typed) and without its own messages; this words the complaints. An option is known only by
// its whole name: an abbreviation would change its meaning when an option is added.
CommandLine parseCommandLine(int argc, const char* const argv[], bool forCaller) {
    CommandLine line;
    line.kind = CommandLine::Kind::import;
    // getopt_long may write into its argv; these are copies.
    std::vector<std::string> copies(argv, argv + argc);
    std::vector<char*> arguments;
    for (std::string& copy : copies)
        arguments.push_back(copy.data());
    arguments.push_back(nullptr);
    std::vector<option> longOptions;
    for (std::size_t i = 0; i < options().size(); ++i)
        longOptions.push_back({options()[i].name,
                               options()[i].valueName ? required_argument : no_argument, nullptr,
                               codeOf(i)});
    longOptions.push_back({nullptr, 0, nullptr, 0});
    std::string shortOptions = "-:"; // operands in order, and ':' for a missing value
    for (const Option& declared : options())
        if (declared.letter != 0)
            shortOptions += declared.letter;

    std::string unknown;   // the first unknown option, which may have taken a value's place
    std::string complaint; // the first other complaint
    std::vector<std::string> operands;
    const auto complain = [&complaint](const std::string& text) {
        if (complaint.empty())
            complaint = text;
    };
    // The argument getopt_long reads: a cluster of short options ("-hh") is read a letter a call.
    int element = 1;
    bool inCluster = false;
    opterr = 0;
    optind = 0; // starts afresh, whatever an earlier parse left
    for (;;) {
        if (!inCluster)
            element = std::max(optind, 1);
        const int code =
            getopt_long(argc, arguments.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (code == -1)
            break;
        const std::string typed = copies[std::size_t(element)];
        const bool longForm = typed.rfind("--", 0) == 0;
        inCluster = !longForm && code != 1 && optind == element;
        if (code == 1) {
            operands.emplace_back(optarg);
            continue;
        }
        // A complaint's option is in optopt.
        const Option* known = optionWithCode(code == '?' || code == ':' ? optopt : code);
        // The name as typed, before any "=".
        const std::string typedName = typed.substr(0, typed.find('='));
        if (longForm && (known == nullptr || typedName != known->typedName())) {
            if (unknown.empty())
                unknown = "unknown option " + typed;
            continue;
        }
        if (code == '?' && known == nullptr) {
            if (unknown.empty())
                unknown = "unknown option -" + std::string(1, char(optopt)) +
                          (typed.size() > 2 ? " in " + typed : "");
            continue;
        }
        if (code == '?') { // a flag given a value
            complain(known->typedName() + " takes no value, not " +
                     quoted(typed.substr(typed.find('=') + 1)));
            continue;
        }
        // The value is missing at the end, or is the "--" that ends the options.
        const bool separateValue = optarg != nullptr && element + 1 < argc && optind == element + 2;
        if (code == ':' || (separateValue && std::string(optarg) == "--")) {
            complain(known->typedName() + " needs a value");
            continue;
        }
        if (const std::string wrong = known->take(optarg ? optarg : "", line); !wrong.empty())
            complain(known->typedName() + " " + wrong);
    }
    for (int i = optind; i < argc; ++i)
        operands.push_back(copies[std::size_t(i)]);

    if (!unknown.empty() || !complaint.empty()) {
        line.kind = CommandLine::Kind::wrong;
        line.complaint = unknown.empty() ? complaint : unknown;
        return line;
    }
    if (line.kind != CommandLine::Kind::import)
        return line;
    line.kind = CommandLine::Kind::wrong;
    if (operands.size() != 2) {
        // The caller's OUTPUT_DIR is the last operand; its user typed those before it.
        const std::vector<std::string> typed(
            operands.begin(), operands.end() - (forCaller && !operands.empty() ? 1 : 0));
        line.complaint =
            std::string(forCaller ? "expected MODEL" : "expected MODEL and OUTPUT_DIR") + ", got " +
            operandsTyped(typed);
    } else if (operands[0].empty())
        line.complaint = "the MODEL argument is empty";
    else if (operands[1].empty())
        line.complaint = "the OUTPUT_DIR argument is empty";
    else {
        line.kind = CommandLine::Kind::import;
        line.model = operands[0];
        line.output = operands[1];
    }
    return line;
}

std::string usageText(const std::string& programName, bool forCaller) {
    std::string entries;
    for (const Option& declared : options())
        entries += usageEntry(declared);
    // The caller's usage says the rest, in its user's terms.
    if (forCaller)
        return "Options:\n" + entries;
    std::ostringstream text;
    text << "Usage: " << programName << " [OPTIONS] MODEL OUTPUT_DIR\n"
         << "\n"
         << "Reads MODEL in any format assimp reads (OBJ, PLY, STL, OFF, glTF 2, FBX, COLLADA\n"
         << "and more), merges the triangles of all its meshes with their node transforms\n"
         << "applied and joins vertices in the same place, turns it upright, centres it on\n"
         << "the origin, scales it to fit the view (--fit) and writes " << meshtext::vertexFileName
         << "\n"
         << "and " << meshtext::indexFileName
         << " into OUTPUT_DIR, which is created with its parents if\n"
         << "missing. Either both files are replaced or neither.\n"
         << "\n"
         << "Options:\n"
         << entries << "\n"
         << "To compile the mesh into a viewer, configure a build folder of its own:\n"
         << "  cmake -S MESHALON_SOURCE -B BUILD_DIR -DMESHALON_MESH_DIR=OUTPUT_DIR\n"
         << "\n"
         << "Exit status: 0 the new pair is in place; 1 the model was not imported (refused,\n"
         << "or its reader crashed, stopped making progress, ran out of time or needed too\n"
         << "much memory); 2 wrong command line; 3 OUTPUT_DIR could not be written; 4 the pair\n"
         << "is in place but standard output or standard error could not be written; 128+N\n"
         << "stopped by signal N.\n";
    return text.str();
}

std::string versionText(const std::string& programName) {
    return version::text(programName);
}

} // namespace meshalon_import
