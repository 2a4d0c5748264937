#include "tools/import/CommandLine.h"

#include "tools/import/OptionTable.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace meshalon_import {

namespace {

bool positiveNumber(const std::string& text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end != text.c_str() && *end == '\0' && std::isfinite(value) && value > 0;
}

std::string quoted(const std::string& value) {
    return "\"" + value + "\"";
}

// The importer's options, filling line.
OptionTable optionsFor(CommandLine& line) {
    ImportOptions& options = line.options;
    return OptionTable({
        {"up", 0, "AXIS",
         "the model's axis that points up: x, y, z, -x, -y or -z\n"
         "(default y; STL and most CAD and scanner output: z)",
         [&options](const std::string& value) {
             const auto up = upAxisNamed(value);
             if (!up)
                 return "--up takes x, y, z, -x, -y or -z, not " + quoted(value);
             options.up = *up;
             return std::string();
         }},
        {"fit", 0, "FIT",
         "how the model is scaled into the view: view (default)\n"
         "makes the larger of its width and height 1.0, so that\n"
         "all of it shows as it first faces the viewer; sphere\n"
         "puts the vertex farthest from the centre 0.5 from it,\n"
         "so that no turn of the sliders takes a part out of the\n"
         "view; height makes it 1.0 high, whatever its width",
         [&options](const std::string& value) {
             const auto fit = fitNamed(value);
             if (!fit)
                 return "--fit takes view, sphere or height, not " + quoted(value);
             options.fit = *fit;
             return std::string();
         }},
        {"stall-timeout", 0, "SECONDS",
         "end the reader when it gets no further for SECONDS\n"
         "(default 60)",
         [&options](const std::string& value) {
             double seconds = 0;
             if (!positiveNumber(value, seconds))
                 return "--stall-timeout takes a number of seconds, not " + quoted(value);
             options.bounds.stallSeconds = seconds;
             return std::string();
         }},
        {"memory-limit", 0, "GB",
         "end the reader when it holds more than GB gigabytes\n"
         "(default: 40 bytes for each byte of the model's files,\n"
         "at least 2 GB)",
         [&options](const std::string& value) {
             double gigabytes = 0;
             if (!positiveNumber(value, gigabytes))
                 return "--memory-limit takes a number of gigabytes, not " + quoted(value);
             // Below a megabyte no reader starts; 0 bytes would mean the default bound.
             if (gigabytes < 1e-3 || gigabytes > 1e9)
                 return "--memory-limit takes 0.001 (one megabyte) to 1e9 gigabytes, not " +
                        quoted(value);
             options.bounds.fixed = std::uint64_t(gigabytes * 1e9);
             return std::string();
         }},
        {"allow-outside", 0, "",
         "let the model name files outside its folder (by\n"
         "default refused)",
         [&options](const std::string&) {
             options.allowOutside = true;
             return std::string();
         }},
        {"help", 'h', "", "print this and exit",
         [&line](const std::string&) {
             line.kind = CommandLine::Kind::help;
             return std::string();
         }},
    });
}

std::string counted(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace

CommandLine parseCommandLine(int argc, char* argv[]) {
    CommandLine line;
    line.kind = CommandLine::Kind::import;
    const OptionTable::Parsed parsed =
        optionsFor(line).parse(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    const auto wrong = [&line](const std::string& complaint) {
        line.kind = CommandLine::Kind::wrong;
        line.complaint = complaint;
        return line;
    };
    if (!parsed.complaint.empty())
        return wrong(parsed.complaint);
    if (line.kind == CommandLine::Kind::help)
        return line;
    if (parsed.operands.size() != 2)
        return wrong("expected MODEL and OUTPUT_DIR, got " +
                     counted(parsed.operands.size(), "argument"));
    line.model = parsed.operands[0];
    line.output = parsed.operands[1];
    if (line.model.empty())
        return wrong("the MODEL argument is empty");
    if (line.output.empty())
        return wrong("the OUTPUT_DIR argument is empty");
    return line;
}

std::string usageText(const std::string& programName) {
    CommandLine unused;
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
         << optionsFor(unused).usage() << "\n"
         << "To compile the mesh into a viewer, configure a build folder of its own:\n"
         << "  cmake -S MESHALON_SOURCE -B BUILD_DIR -DMESHALON_MESH_DIR=OUTPUT_DIR\n"
         << "\n"
         << "Exit status: 0 the new pair is in place; 1 the model was not imported (refused,\n"
         << "or its reader crashed, stopped making progress or needed too much memory);\n"
         << "2 wrong command line; 3 OUTPUT_DIR could not be written; 4 the pair is in place\n"
         << "but standard output or standard error could not be written; 128+N stopped by\n"
         << "signal N.\n";
    return text.str();
}

} // namespace meshalon_import
