// meshalon-import [OPTIONS] MODEL OUTPUT_DIR: turns a model file into the two mesh files that a
// Meshalon build compiles in. Every way it ends gives one line and an exit status that says
// which: see usageText (CommandLine.cpp) and the man page.

#include "tools/import/CommandLine.h"
#include "tools/import/ModelImport.h"
#include "tools/import/OneLine.h"
#include "tools/import/StandardError.h"
#include "tools/pairwriter/StopSignals.h"

#include <cerrno>
#include <cstring>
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
    meshalon_import::StandardError::write(
        meshalon_import::oneLine(std::string(programName) + ": " + about + ": " + what) + "\n");
}

std::string counted(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string point(const meshtext::Point& p) {
    return "(" + meshtext::formatCoordinate(p.x) + ", " + meshtext::formatCoordinate(p.y) + ", " +
           meshtext::formatCoordinate(p.z) + ")";
}

// Which fit was used and the extents it gave.
std::string fitted(meshalon_import::Fit fit, const meshalon_import::BoundingBox& box) {
    return std::string(" (fit ") + meshalon_import::nameOf(fit) + ": " +
           meshtext::formatCoordinate(box.max.x - box.min.x) + " wide, " +
           meshtext::formatCoordinate(box.max.y - box.min.y) + " high, " +
           meshtext::formatCoordinate(box.max.z - box.min.z) + " deep)";
}

std::string gigabytes(double bytes) {
    std::ostringstream text;
    text.precision(3);
    text << bytes / 1e9 << " GB";
    return text.str();
}

std::string signalText(int signal) {
    return pairwriter::StopSignals::nameOf(signal) + " (" + strsignal(signal) + ")";
}

// What an earlier, interrupted run into the folder left, and what became of it.
std::string earlierNote(pairwriter::EarlierReplacement earlier, const std::string& output) {
    switch (earlier) {
    case pairwriter::EarlierReplacement::finished:
        return "; an interrupted replacement in " + output + " was finished first";
    case pairwriter::EarlierReplacement::undone:
        return "; an interrupted replacement in " + output + " was undone first";
    default:
        return "";
    }
}

std::string readerFailure(const meshalon_import::ReadOutcome& reading,
                          const meshalon_import::ReadBounds& bounds) {
    using Kind = meshalon_import::ReadOutcome::Kind;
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

} // namespace

int main(int argc, char* argv[]) {
    meshalon_import::CommandLine line = meshalon_import::parseCommandLine(argc, argv);
    switch (line.kind) {
    case meshalon_import::CommandLine::Kind::help:
        std::cout << meshalon_import::usageText(programName);
        return 0;
    case meshalon_import::CommandLine::Kind::wrong:
        meshalon_import::StandardError::write(
            meshalon_import::oneLine(std::string(programName) + ": " + line.complaint) + "\n" +
            meshalon_import::usageText(programName));
        return wrongCommandLine;
    case meshalon_import::CommandLine::Kind::import:
        break;
    }
    const std::string& model = line.model;
    const std::string& output = line.output;
    line.options.progress = [&model](const std::string& what) { sayError(model, what); };

    const pairwriter::StopSignals signals;
    const meshalon_import::ImportOutcome outcome =
        meshalon_import::importModel(model, output, line.options, pairwriter::StopSignals::pending);
    const std::string earlier = earlierNote(outcome.writing.earlier, output);
    const std::string leftAsItWas = "; " + output + " is left as it was";

    using Kind = meshalon_import::ImportOutcome::Kind;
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
        pairwriter::StopSignals::endByPendingSignal();
    case Kind::imported:
        break;
    }

    const meshalon_import::ImportedMesh& imported = outcome.imported;
    const meshalon_import::BoundingBox box = meshalon_import::boundingBoxOf(imported.mesh.vertices);
    // Three vertices at least, but there may be a single triangle.
    const std::string summary =
        meshalon_import::oneLine(std::string(programName) + ": " + output + ": " +
                                 std::to_string(imported.mesh.vertices.size()) + " vertices, " +
                                 counted(imported.mesh.triangles.size(), "triangle") +
                                 "; bounding box " + point(imported.sourceBox.min) + " to " +
                                 point(imported.sourceBox.max) + ", written as " + point(box.min) +
                                 " to " + point(box.max) + fitted(line.options.fit, box) +
                                 earlier) +
        "\n";
    const int failure = writeAll(STDOUT_FILENO, summary);
    if (pairwriter::StopSignals::pending() != 0) {
        sayError(output, "stopped by " + signalText(pairwriter::StopSignals::pending()) +
                             " after the new pair was put in place");
        pairwriter::StopSignals::endByPendingSignal();
    }
    if (failure != 0) {
        sayError(output, std::string("the new pair is in place, but standard output cannot be "
                                     "written: ") +
                             std::strerror(failure));
        return notReported;
    }
    // A progress line lost on the way: the pair is in place, but not all was said.
    return meshalon_import::StandardError::failed() ? notReported : 0;
}
