#include "tools/import/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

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

// "a, b or c".
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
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

bool positiveNumber(const std::string& text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end != text.c_str() && *end == '\0' && std::isfinite(value) && value > 0;
}

// A check that words its own complaint, empty for a good value; CLI11 puts "--name: " before it.
CLI::Validator complaining(std::function<std::string(const std::string& value)> complaint) {
    return CLI::Validator([complaint](std::string& value) { return complaint(value); }, "");
}

CLI::Validator positive(const std::string& unit) {
    return complaining([unit](const std::string& value) {
        double unused = 0;
        return positiveNumber(value, unused)
                   ? ""
                   : "takes a number of " + unit + ", not " + quoted(value);
    });
}

std::string fitHelp() {
    std::string text = "how the model is scaled into the view:";
    for (const auto& [fit, what] : fits)
        text += std::string(fit == fits.front().first ? " " : "; ") + nameOf(fit) +
                (fit == defaults.fit ? " (default) " : " ") + what;
    return text;
}

// Each option sets its field of options once its value is checked; the help flag is returned.
CLI::Option* declareOptions(CLI::App& app, ImportOptions& options) {
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option_function<std::string>(
           "--up", [&options](const std::string& value) { options.up = *upAxisNamed(value); },
           "the model's axis that points up: " + listed(axisNames) + " (default " +
               axisName(defaults.up) + "; STL and most CAD and scanner output: z)")
        ->type_name("AXIS")
        ->check(complaining([](const std::string& value) {
            return upAxisNamed(value) ? ""
                                      : "takes " + listed(axisNames) + ", not " + quoted(value);
        }));
    app.add_option_function<std::string>(
           "--fit", [&options](const std::string& value) { options.fit = *fitNamed(value); },
           fitHelp())
        ->type_name("FIT")
        ->check(complaining([](const std::string& value) {
            return fitNamed(value) ? "" : "takes " + listed(fitNames()) + ", not " + quoted(value);
        }));
    app.add_option("--stall-timeout", options.bounds.stallSeconds,
                   "end the reading process when it gets no further for SECONDS (default " +
                       number(defaults.bounds.stallSeconds) + ")")
        ->type_name("SECONDS")
        ->check(positive("seconds"));
    app.add_option("--time-limit", options.bounds.timeLimitSeconds,
                   "end the reading process when it has run for SECONDS, however far it gets "
                   "(default " +
                       number(defaults.bounds.timeLimitSeconds) + ")")
        ->type_name("SECONDS")
        ->check(positive("seconds"));
    app.add_option_function<double>(
           "--memory-limit",
           [&options](double gigabytes) { options.bounds.fixed = std::uint64_t(gigabytes * 1e9); },
           "end the reading process when it holds more than GB gigabytes, " +
               std::string(gigabyteRange) +
               " (default: " + number(double(defaults.bounds.perFileByte)) +
               " bytes for each byte of the model's files, at least " +
               number(double(defaults.bounds.floor) / 1e9) + " GB)")
        ->type_name("GB")
        ->check(positive("gigabytes"))
        ->check(complaining([](const std::string& value) {
            const double gigabytes = std::strtod(value.c_str(), nullptr);
            return gigabytes < leastGigabytes || gigabytes > mostGigabytes
                       ? "takes " + std::string(gigabyteRange) + " gigabytes, not " + quoted(value)
                       : "";
        }));
    app.add_flag("--allow-outside", options.allowOutside,
                 "let the model name files outside its folder and its subfolders");
    return app.add_flag("-h,--help", "print the usage and exit");
}

// argv without the program, read for the two uses of "=" that CLI11 reads otherwise than GNU:
// a flag's value, which CLI11 takes ("--help=yes"), is a complaint; and an empty value, after
// which CLI11 takes the next argument ("--up= a.obj"), is given to it as "--up" and "".
std::vector<std::string> argumentsOf(const CLI::App& app, int argc, const char* const argv[],
                                     std::string& complaint) {
    std::vector<std::string> arguments;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        optionsEnded = optionsEnded || argument == "--";
        const std::size_t equals = argument.find('=');
        const CLI::Option* option =
            !optionsEnded && argument.rfind("--", 0) == 0 && equals != std::string::npos
                ? app.get_option_no_throw(argument.substr(0, equals))
                : nullptr;
        arguments.push_back(argument);
        const bool flag = option != nullptr && option->get_expected_max() == 0;
        if (flag && complaint.empty())
            complaint =
                option->get_name() + " takes no value, not " + quoted(argument.substr(equals + 1));
        if (option != nullptr && !flag && equals + 1 == argument.size()) {
            arguments.back().pop_back();
            arguments.emplace_back();
        }
        // "--" ends the options: an option just before it has no value ("--fit -- out").
        const CLI::Option* bare = !optionsEnded && argument.rfind("-", 0) == 0 &&
                                          equals == std::string::npos && i + 1 < argc &&
                                          std::string(argv[i + 1]) == "--"
                                      ? app.get_option_no_throw(argument)
                                      : nullptr;
        if (bare != nullptr && bare->get_expected_max() != 0 && complaint.empty())
            complaint = argument + " needs a value";
    }
    return arguments;
}

// The first option CLI11 did not know, as typed. Of a cluster of short options it hands back
// the rest from the first letter it did not know ("-q" of "-hq"), which is named in the cluster.
std::string unknownOption(const CLI::App& app, const std::vector<std::string>& arguments) {
    const auto knownLetters = [&app](const std::string& letters) {
        return std::all_of(letters.begin(), letters.end(), [&app](char letter) {
            return app.get_option_no_throw(std::string("-") + letter) != nullptr;
        });
    };
    for (const std::string& extra : app.remaining()) {
        if (extra == "--")
            continue;
        if (extra.rfind("--", 0) == 0 || extra.size() < 2)
            return "unknown option " + extra;
        // "-" and letters CLI11 knows, then the rest it handed back.
        const auto cameFrom = [&](const std::string& argument) {
            if (argument.size() < extra.size() || argument.rfind("-", 0) != 0 ||
                argument.rfind("--", 0) == 0)
                return false;
            const std::size_t known = argument.size() - extra.size();
            return argument.compare(known + 1, std::string::npos, extra, 1) == 0 &&
                   knownLetters(argument.substr(1, known));
        };
        const auto cluster = std::find_if(arguments.begin(), arguments.end(), cameFrom);
        const std::string shown = extra.substr(0, 2);
        return "unknown option " + shown +
               (cluster != arguments.end() && cluster->size() > 2 ? " in " + *cluster : "");
    }
    return "";
}

CommandLine wrong(CommandLine& line, const std::string& complaint) {
    line.kind = CommandLine::Kind::wrong;
    line.complaint = complaint;
    return line;
}

std::string counted(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Puts each option's names and value beside its help, "-h, --help" as GNU does.
class UsageFormatter : public CLI::Formatter {
public:
    UsageFormatter() { column_width(helpColumn); }

    std::string make_option_name(const CLI::Option* option, bool) const override {
        std::string names = option->get_name(false, true);
        const std::size_t comma = names.find(',');
        return comma == std::string::npos ? names : names.replace(comma, 1, ", ");
    }

    std::string make_option_opts(const CLI::Option* option) const override {
        return option->get_expected_max() == 0 ? "" : " " + option->get_type_name();
    }

    std::string make_option_desc(const CLI::Option* option) const override {
        std::istringstream words(option->get_description());
        std::string text, line, word;
        while (words >> word) {
            if (!line.empty() && line.size() + 1 + word.size() > usageWidth - helpColumn) {
                text += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        return text + line;
    }
};

} // namespace

CommandLine parseCommandLine(int argc, const char* const argv[]) {
    CommandLine line;
    CLI::App app;
    app.set_help_flag();
    // Unknown options are named here, as typed.
    app.allow_extras();
    const CLI::Option* help = declareOptions(app, line.options);
    std::vector<std::string> operands;
    app.add_option("operands", operands);

    std::string valueComplaint;
    const std::vector<std::string> arguments = argumentsOf(app, argc, argv, valueComplaint);
    std::string parseComplaint;
    try {
        app.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
    } catch (const CLI::ValidationError& error) {
        // "--up: takes ...".
        const std::string text = error.what();
        parseComplaint = text.substr(0, text.find(':')) + text.substr(text.find(':') + 1);
    } catch (const CLI::ArgumentMismatch& error) {
        // "--up: 1 required AXIS missing", the only mismatch the options allow.
        const std::string text = error.what();
        parseComplaint = text.substr(0, text.find(':')) + " needs a value";
    } catch (const CLI::ParseError& error) {
        parseComplaint = error.what();
    }
    // An unknown option first: it may have taken the place of a value.
    if (const std::string unknown = unknownOption(app, arguments); !unknown.empty())
        return wrong(line, unknown);
    if (!valueComplaint.empty())
        return wrong(line, valueComplaint);
    if (!parseComplaint.empty())
        return wrong(line, parseComplaint);
    if (help->count() > 0) {
        line.kind = CommandLine::Kind::help;
        return line;
    }
    // CLI11 takes "-5" and "---up" for operands; before "--" they are unknown options, so
    // that a mistyped option never becomes the output folder.
    const auto optionsEnd = std::find(arguments.begin(), arguments.end(), "--");
    const std::size_t afterEnd =
        optionsEnd == arguments.end() ? 0 : std::size_t(arguments.end() - optionsEnd - 1);
    for (std::size_t i = 0; i + afterEnd < operands.size(); ++i)
        if (operands[i].size() > 1 && operands[i][0] == '-')
            return wrong(line, "unknown option " + operands[i]);
    if (operands.size() != 2)
        return wrong(line,
                     "expected MODEL and OUTPUT_DIR, got " + counted(operands.size(), "argument"));
    line.model = operands[0];
    line.output = operands[1];
    if (line.model.empty())
        return wrong(line, "the MODEL argument is empty");
    if (line.output.empty())
        return wrong(line, "the OUTPUT_DIR argument is empty");
    line.kind = CommandLine::Kind::import;
    return line;
}

std::string usageText(const std::string& programName) {
    CLI::App app;
    app.set_help_flag();
    ImportOptions unused;
    declareOptions(app, unused);
    const UsageFormatter formatter;
    std::string options;
    for (const CLI::Option* option : app.get_options())
        options += formatter.make_option(option, false);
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
         << options << "\n"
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

} // namespace meshalon_import
