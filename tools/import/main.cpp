// meshalon-import [OPTIONS] MODEL OUTPUT_DIR: turns a model file into the two mesh files that a
// Meshalon build compiles in. Every way it ends gives one line and an exit status that says
// which: see printUsage and the man page.

#include "ModelImport.h"
#include "StandardError.h"
#include "StopSignals.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* programName = "meshalon-import";

// Exit statuses beside 0 and the signals'.
constexpr int notImported = 1;
constexpr int wrongCommandLine = 2;
constexpr int notWritten = 3;
constexpr int notReported = 4;

void printUsage(std::ostream& out) {
    out << "Usage: " << programName << " [OPTIONS] MODEL OUTPUT_DIR\n"
        << "\n"
        << "Reads MODEL in any format assimp reads (OBJ, PLY, STL, OFF, glTF 2, FBX, COLLADA\n"
        << "and more), merges the triangles of all its meshes with their node transforms\n"
        << "applied and joins vertices in the same place, turns it upright, centres it on\n"
        << "the origin, scales it to a height of 1 and writes " << meshtext::vertexFileName
        << " and\n"
        << meshtext::indexFileName << " into OUTPUT_DIR, which is created with its parents if\n"
        << "missing. Either both files are replaced or neither.\n"
        << "\n"
        << "Options:\n"
        << "  --up AXIS            the model's axis that points up: x, y, z, -x, -y or -z\n"
        << "                       (default y; STL and most CAD and scanner output: z)\n"
        << "  --stall-timeout SECONDS\n"
        << "                       end the reader when it gets no further for SECONDS\n"
        << "                       (default 60)\n"
        << "  --memory-limit GB    end the reader when it holds more than GB gigabytes\n"
        << "                       (default: 40 bytes for each byte of the model's files,\n"
        << "                       at least 2 GB)\n"
        << "  --allow-outside      let the model name files outside its folder (by\n"
        << "                       default refused)\n"
        << "  -h, --help           print this and exit\n"
        << "\n"
        << "To compile the mesh into the viewer, configure Meshalon with\n"
        << "  cmake -DMESHALON_MESH_DIR=OUTPUT_DIR ...\n"
        << "\n"
        << "Exit status: 0 the new pair is in place; 1 the model was not imported (refused,\n"
        << "or its reader crashed, stopped making progress or needed too much memory);\n"
        << "2 wrong command line; 3 OUTPUT_DIR could not be written; 4 the pair is in place\n"
        << "but standard output or standard error could not be written; 128+N stopped by\n"
        << "signal N.\n";
}

// Writes all of text to a descriptor, unbuffered, so that a failure is seen where it happens;
// 0, or the reason it failed.
int writeAll(int descriptor, const std::string& text) {
    const char* next = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t done = ::write(descriptor, next, left);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return done < 0 ? errno : EIO;
        next += done;
        left -= std::size_t(done);
    }
    return 0;
}

void sayError(const std::string& about, const std::string& what) {
    meshimport::StandardError::write(std::string(programName) + ": " + about + ": " + what + "\n");
}

std::string counted(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string point(const meshtext::Point& p) {
    return "(" + meshtext::formatCoordinate(p.x) + ", " + meshtext::formatCoordinate(p.y) + ", " +
           meshtext::formatCoordinate(p.z) + ")";
}

std::string gigabytes(double bytes) {
    std::ostringstream text;
    text.precision(3);
    text << bytes / 1e9 << " GB";
    return text.str();
}

std::string signalText(int signal) {
    return meshtext::StopSignals::nameOf(signal) + " (" + strsignal(signal) + ")";
}

// What an earlier, interrupted run into the folder left, and what became of it.
std::string earlierNote(meshtext::EarlierReplacement earlier, const std::string& output) {
    switch (earlier) {
    case meshtext::EarlierReplacement::finished:
        return "; an interrupted replacement in " + output + " was finished first";
    case meshtext::EarlierReplacement::undone:
        return "; an interrupted replacement in " + output + " was undone first";
    default:
        return "";
    }
}

std::string readerFailure(const meshimport::ReadOutcome& reading,
                          const meshimport::ReadBounds& bounds) {
    using Kind = meshimport::ReadOutcome::Kind;
    switch (reading.kind) {
    case Kind::crashed:
        return "the model reader crashed on this file (" + std::string(strsignal(reading.signal)) +
               ")";
    case Kind::killed:
        return "the model reader was ended from outside by " + signalText(reading.signal) +
               (reading.signal == SIGKILL ? ", as the system does when it runs out of memory" : "");
    case Kind::stalled: {
        std::ostringstream seconds;
        seconds << bounds.stallSeconds;
        return "the model reader stopped making progress (nothing new for " + seconds.str() +
               " s) and was ended";
    }
    case Kind::tooMuchMemory:
        return "the model reader would need more than " + gigabytes(double(reading.memoryLimit)) +
               " for " +
               (reading.files > 1 ? counted(std::size_t(reading.files), "file") + " of "
                                  : "a file of ") +
               counted(reading.fileBytes, "byte") +
               " and was ended (--memory-limit sets the bound)";
    default:
        return reading.reason.empty() ? "the model reader ended without an answer (exit status " +
                                            std::to_string(reading.exitStatus) + ")"
                                      : reading.reason;
    }
}

struct CommandLine {
    std::string model;
    std::string output;
    meshimport::ImportOptions options;
};

bool positiveNumber(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0' && std::isfinite(value) && value > 0;
}

// Exits for --help and for a wrong command line.
CommandLine parse(int argc, char* argv[]) {
    CommandLine line;
    const option longOptions[] = {{"up", required_argument, nullptr, 'u'},
                                  {"stall-timeout", required_argument, nullptr, 's'},
                                  {"memory-limit", required_argument, nullptr, 'm'},
                                  {"allow-outside", no_argument, nullptr, 'o'},
                                  {"help", no_argument, nullptr, 'h'},
                                  {nullptr, 0, nullptr, 0}};
    const auto wrong = [](const std::string& what) {
        std::cerr << programName << ": " << what << "\n";
        printUsage(std::cerr);
        std::exit(wrongCommandLine);
    };
    opterr = 0;
    for (int option; (option = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1;) {
        double number = 0;
        switch (option) {
        case 'h':
            printUsage(std::cout);
            std::exit(0);
        case 'u':
            if (const auto up = meshimport::upAxisNamed(optarg))
                line.options.up = *up;
            else
                wrong(std::string("--up takes x, y, z, -x, -y or -z, not \"") + optarg + "\"");
            break;
        case 's':
            if (!positiveNumber(optarg, number))
                wrong(std::string("--stall-timeout takes a number of seconds, not \"") + optarg +
                      "\"");
            line.options.bounds.stallSeconds = number;
            break;
        case 'm':
            if (!positiveNumber(optarg, number) || number > 1e9)
                wrong(std::string("--memory-limit takes a number of gigabytes, not \"") + optarg +
                      "\"");
            line.options.bounds.fixed = std::uint64_t(number * 1e9);
            break;
        case 'o':
            line.options.allowOutside = true;
            break;
        case ':':
            wrong(std::string(argv[optind - 1]) + " needs a value");
            break;
        default:
            wrong(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    const int operands = argc - optind;
    if (operands != 2)
        wrong("expected MODEL and OUTPUT_DIR, got " + counted(std::size_t(operands), "argument"));
    line.model = argv[optind];
    line.output = argv[optind + 1];
    return line;
}

} // namespace

int main(int argc, char* argv[]) {
    CommandLine line = parse(argc, argv);
    const std::string& model = line.model;
    const std::string& output = line.output;
    line.options.progress = [&model](const std::string& what) { sayError(model, what); };

    const meshtext::StopSignals signals;
    const meshimport::ImportOutcome outcome =
        meshimport::importModel(model, output, line.options, meshtext::StopSignals::pending);
    const std::string earlier = earlierNote(outcome.writing.earlier, output);
    const std::string leftAsItWas = "; " + output + " is left as it was";

    using Kind = meshimport::ImportOutcome::Kind;
    switch (outcome.kind) {
    case Kind::refused:
        sayError(outcome.file, outcome.reason);
        return notImported;
    case Kind::readerFailed:
        sayError(model, readerFailure(outcome.reading, line.options.bounds) + leftAsItWas);
        return notImported;
    case Kind::writeFailed:
        sayError(outcome.writing.path,
                 outcome.writing.reason +
                     (outcome.writing.leftUnfinished
                          ? "; the replacement in " + output +
                                " is left unfinished, and the next import into it finishes it"
                      : outcome.writing.newPairInPlace
                          ? "; the new pair is in place, but perhaps not yet on the disk"
                          : leftAsItWas) +
                     earlier);
        return notWritten;
    case Kind::stopped:
        sayError(output,
                 "stopped by " + signalText(outcome.signal) +
                     (outcome.writing.newPairInPlace ? " after the new pair was put in place"
                                                     : leftAsItWas) +
                     earlier);
        meshtext::StopSignals::endByPendingSignal();
    case Kind::imported:
        break;
    }

    const meshimport::ImportedMesh& imported = outcome.imported;
    const meshimport::BoundingBox box = meshimport::boundingBoxOf(imported.mesh.vertices);
    // Three vertices at least, but there may be a single triangle.
    const std::string summary = std::string(programName) + ": " + output + ": " +
                                std::to_string(imported.mesh.vertices.size()) + " vertices, " +
                                counted(imported.mesh.triangles.size(), "triangle") +
                                "; bounding box " + point(imported.sourceBox.min) + " to " +
                                point(imported.sourceBox.max) + ", written as " + point(box.min) +
                                " to " + point(box.max) + earlier + "\n";
    const int failure = writeAll(STDOUT_FILENO, summary);
    if (meshtext::StopSignals::pending() != 0) {
        sayError(output, "stopped by " + signalText(meshtext::StopSignals::pending()) +
                             " after the new pair was put in place");
        meshtext::StopSignals::endByPendingSignal();
    }
    if (failure != 0) {
        sayError(output, std::string("the new pair is in place, but standard output cannot be "
                                     "written: ") +
                             std::strerror(failure));
        return notReported;
    }
    // A progress line lost on the way: the pair is in place, but not all was said.
    return meshimport::StandardError::failed() ? notReported : 0;
}
