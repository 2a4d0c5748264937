// meshalon-import [OPTIONS] MODEL OUTPUT_DIR: turns a model file into the two mesh files that a
// Meshalon build compiles in. Every way it ends gives one line and an exit status that says
// which: see usageText (CommandLine.cpp) and the man page.

#include "CommandLine.h"
#include "ModelImport.h"
#include "OneLine.h"
#include "StandardError.h"
#include "StopSignals.h"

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
    meshimport::StandardError::write(
        meshimport::oneLine(std::string(programName) + ": " + about + ": " + what) + "\n");
}

std::string counted(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string point(const meshtext::Point& p) {
    return "(" + meshtext::formatCoordinate(p.x) + ", " + meshtext::formatCoordinate(p.y) + ", " +
           meshtext::formatCoordinate(p.z) + ")";
}

// Which fit was used and the extents it gave.
std::string fitted(meshimport::Fit fit, const meshimport::BoundingBox& box) {
    return std::string(" (fit ") + meshimport::nameOf(fit) + ": " +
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

} // namespace

int main(int argc, char* argv[]) {
    meshimport::CommandLine line = meshimport::parseCommandLine(argc, argv);
    switch (line.kind) {
    case meshimport::CommandLine::Kind::help:
        std::cout << meshimport::usageText(programName);
        return 0;
    case meshimport::CommandLine::Kind::wrong:
        meshimport::StandardError::write(
            meshimport::oneLine(std::string(programName) + ": " + line.complaint) + "\n" +
            meshimport::usageText(programName));
        return wrongCommandLine;
    case meshimport::CommandLine::Kind::import:
        break;
    }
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
    const std::string summary =
        meshimport::oneLine(std::string(programName) + ": " + output + ": " +
                            std::to_string(imported.mesh.vertices.size()) + " vertices, " +
                            counted(imported.mesh.triangles.size(), "triangle") +
                            "; bounding box " + point(imported.sourceBox.min) + " to " +
                            point(imported.sourceBox.max) + ", written as " + point(box.min) +
                            " to " + point(box.max) + fitted(line.options.fit, box) + earlier) +
        "\n";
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
