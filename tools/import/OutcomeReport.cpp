/*
 * Turns each way an import can end into a line of text, a choice of output stream and an exit
 * status. An overload picked by the type of the end builds the sentence; reader failures go
 * through a second choice by type for their wording. The finished sentence is escaped as a whole,
 * and only then gets its line end. Failures also say what has become of the output folder, so each
 * wording has to match what was really left there. The object's fields are fixed at construction,
 * so the calls do not depend on one another.
 */
#include "tools/import/OutcomeReport.h"

#include "tools/process/StopSignals.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace meshalon_import {

namespace {

// Adds a plain s, so it suits only nouns that form their plural that way: "1 triangle", but "0
// triangles".
std::string counted(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string point(const meshtext::Point& p) {
    return "(" + meshtext::formatCoordinate(p.x) + ", " + meshtext::formatCoordinate(p.y) + ", " +
           meshtext::formatCoordinate(p.z) + ")";
}

// Which fit was used and the extents it gave.
std::string fitted(Fit fit, const BoundingBox& box) {
    return std::string(" (fit ") + nameOf(fit) + ": " +
           meshtext::formatCoordinate(box.max.x - box.min.x) + " wide, " +
           meshtext::formatCoordinate(box.max.y - box.min.y) + " high, " +
           meshtext::formatCoordinate(box.max.z - box.min.z) + " deep)";
}

// Six digits at most, as the usage gives a number of seconds.
std::string number(double value) {
    // A stream drops trailing zeros, so 60.0 reads "60", where std::to_string would give
    // "60.000000".
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string gigabytes(double bytes) {
    // Decimal gigabytes with three significant digits: 2000000000 bytes read "2 GB", and
    // 2345678901 read "2.35 GB".
    std::ostringstream text;
    text.precision(3);
    text << bytes / 1e9 << " GB";
    return text.str();
}

// The files outside the model's folder that it was read without.
std::string leftOutNote(const std::vector<std::string>& leftOut) {
    if (leftOut.empty())
        return "";
    std::string names;
    for (const std::string& file : leftOut)
        names += (names.empty() ? "" : ", ") + file;
    return "; left out, as outside the model's folder: " + names + " (--allow-outside reads them)";
}

// The text from strsignal may be overwritten by a later call, so it is copied into the string at
// once.
std::string signalText(int signal) {
    return process::StopSignals::nameOf(signal) + " (" + strsignal(signal) + ")";
}

} // namespace

// Apply it once to a text: a second pass would double the backslashes that the first one wrote.
std::string oneLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up is negative and would pass for a control
        // character in the comparison with 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\t')
            line += "\\t";
        else if (byte < 0x20 || byte == 0x7f) {
            // Holds a backslash, an x, two hex digits and the terminating null.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            line += escape;
        } else
            line += c;
    }
    return line;
}

OutcomeReport::OutcomeReport(std::string program, std::string modelPath, std::string outputFolder,
                             Fit usedFit)
    : programName(std::move(program))
    , model(std::move(modelPath))
    , output(std::move(outputFolder))
    , fit(usedFit) {}

// The line end is added after the escaping, which would otherwise turn it into a visible \n.
std::string OutcomeReport::errorLine(const std::string& about, const std::string& what) const {
    return oneLine(programName + ": " + about + ": " + what) + "\n";
}

// Leaves the ending's signal at 0, so a caller that ends by a signal has to set it afterwards.
Ending OutcomeReport::onStandardError(const std::string& about, const std::string& what,
                                      int status) const {
    return Ending{errorLine(about, what), false, status};
}

Ending OutcomeReport::operator()(const Imported& end) const {
    const ImportedMesh& imported = end.imported;
    // Measured on the mesh as it now stands, while sourceBox holds the extents from before; the
    // line gives both.
    const BoundingBox box = boundingBoxOf(imported.mesh.vertices);
    // Three vertices at least, but there may be a single triangle.
    return Ending{oneLine(programName + ": " + output + ": " +
                          std::to_string(imported.mesh.vertices.size()) + " vertices, " +
                          counted(imported.mesh.triangles.size(), "triangle") + "; bounding box " +
                          point(imported.sourceBox.min) + " to " + point(imported.sourceBox.max) +
                          ", written as " + point(box.min) + " to " + point(box.max) +
                          fitted(fit, box) + leftOutNote(imported.leftOut)) +
                      "\n",
                  true, exitStatus::imported};
}

// The import itself has worked by then, so the line says that the pair is in place and the status
// differs from that of a failed write.
Ending OutcomeReport::lineLost(int reason) const {
    return onStandardError(output,
                           std::string("the new pair is in place, but standard output cannot be "
                                       "written: ") +
                               std::strerror(reason),
                           exitStatus::notReported);
}

// A model is refused before anything is written into the folder.
Ending OutcomeReport::operator()(const Refusal& end) const {
    // Names the refusal's own file, which need not be the model given on the command line.
    return onStandardError(end.file, end.reason + leftAsItWas(), exitStatus::notImported);
}

Ending OutcomeReport::operator()(const ReaderFailure& end) const {
    // The visitor calls the failureText overload for the kind held, so a kind added to
    // ReaderFailure without an overload does not compile.
    return onStandardError(
        model,
        std::visit([](const auto& failure) { return failureText(failure); }, end) + leftAsItWas(),
        exitStatus::notImported);
}

Ending OutcomeReport::operator()(const WriteFailed& end) const {
    const pairwriter::PairWriteResult& writing = end.writing;
    // A write can fail after the new pair is in place. Saying then that the folder is as it was
    // would be false, so the flag picks the wording.
    return onStandardError(writing.path,
                           writing.reason +
                               (writing.newPairInPlace
                                    ? "; the new pair is in place, but perhaps not yet on the disk"
                                    : whatIsLeft(writing)),
                           exitStatus::notWritten);
}

Ending OutcomeReport::operator()(const ImportStopped& end) const {
    // The status follows the shell's custom: SIGINT, which is 2, gives 130, and SIGTERM, which is
    // 15, gives 143. The signal is stored too, so that the process can end by it.
    Ending ending =
        onStandardError(output,
                        "stopped by " + signalText(end.signal) +
                            (end.writing.newPairInPlace ? " after the new pair was put in place"
                                                        : whatIsLeft(end.writing)),
                        128 + end.signal);
    ending.signal = end.signal;
    return ending;
}

std::string OutcomeReport::failureText(const ReaderCrashed& failure) {
    return "the model reader crashed on this file (" + std::string(strsignal(failure.signal)) + ")";
}

std::string OutcomeReport::failureText(const ReaderKilled& failure) {
    // SIGKILL gets a hint at its usual cause, since the signal's name alone would not tell the
    // user about memory.
    return "the model reader was ended from outside by " + signalText(failure.signal) +
           (failure.signal == SIGKILL ? ", as the system does when it runs out of memory" : "");
}

std::string OutcomeReport::failureText(const ReaderStalled& failure) {
    return "the model reader stopped making progress (nothing new for " +
           number(failure.stallSeconds) + " s) and was ended (--stall-timeout sets the bound)";
}

std::string OutcomeReport::failureText(const ReaderOverTime& failure) {
    return "the model reader took longer than " + number(failure.limitSeconds) +
           " s in all and was ended (--time-limit sets the bound)";
}

std::string OutcomeReport::failureText(const ReaderOutOfMemory& failure) {
    // The byte count is the total over the files: three files with 1200 bytes in all read "3 files
    // of 1200 bytes". One file, or a count of 0, reads "a file of".
    return "the model reader would need more than " + gigabytes(double(failure.limit)) + " for " +
           (failure.files > 1 ? counted(std::size_t(failure.files), "file") + " of "
                              : "a file of ") +
           counted(failure.fileBytes, "byte") +
           " on the disk and was ended (--memory-limit sets the bound)";
}

std::string OutcomeReport::failureText(const ReaderNoAnswer& failure) {
    return "the model reader ended without an answer (exit status " +
           std::to_string(failure.exitStatus) + ")";
}

std::string OutcomeReport::failureText(const ReaderNotStarted& failure) {
    return failure.reason;
}

// A write that did not get the new pair in place: the folder's names give the old one, and the
// write took back what it made, or names what it could not.
std::string OutcomeReport::whatIsLeft(const pairwriter::PairWriteResult& writing) const {
    std::string left;
    for (const std::string& path : writing.leftBehind)
        left += (left.empty() ? "" : ", ") + path;
    // Tested first, because an adopted folder has changed even though it gives the same pair, and
    // leftAsItWas would then be untrue. Both wordings name the paths in leftBehind, if there are
    // any.
    if (writing.adopted)
        return "; " + output + " gives its old pair as before, now from a folder of its own" +
               (left.empty() ? "" : "; left in it, as it could not be removed: " + left);
    return leftAsItWas() + (left.empty() ? "" : ", but for what could not be removed: " + left);
}

// Starts with a semicolon because it is appended to a reason.
std::string OutcomeReport::leftAsItWas() const {
    return "; " + output + " is left as it was";
}

} // namespace meshalon_import
