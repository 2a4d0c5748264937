#pragma once

#include "tools/import/Fit.h"
#include "tools/import/ImportTypes.h"

#include <string>

namespace meshalon_import {

// Every ending of meshalon-import is one line, whatever the paths and reasons in it hold: text
// with each control character written as an escape (\n, \r, \t, \xHH) and each backslash
// doubled, so that a newline in a path cannot split the line and an escape reads back as one.
std::string oneLine(const std::string& text);

// meshalon-import's exit statuses, besides the signals' 128+N.
namespace exitStatus {
inline constexpr int imported = 0;
inline constexpr int notImported = 1;
inline constexpr int wrongCommandLine = 2;
inline constexpr int notWritten = 3;
inline constexpr int notReported = 4; // the pair is in place, but a line about it was lost
} // namespace exitStatus

// The one line an import ends with, and how it ends.
struct Ending {
    std::string line;              // with its line end, every control character escaped
    bool onStandardOutput = false; // only for the pair in place
    int status = exitStatus::imported;
    int signal = 0; // not 0: the process is to end by this signal, with no status
};

// What meshalon-import says as it ends, in one line, and how it ends: one function a kind of end,
// called by std::visit on ImportOutcome::end. It writes nothing; main writes and ends.
class OutcomeReport {
public:
    OutcomeReport(std::string program, std::string modelPath, std::string outputFolder,
                  Fit usedFit);

    // "meshalon-import: about: what", as one line with its line end.
    std::string errorLine(const std::string& about, const std::string& what) const;

    Ending operator()(const Imported& end) const;
    Ending operator()(const Refusal& end) const;
    Ending operator()(const ReaderFailure& end) const;
    Ending operator()(const WriteFailed& end) const;
    Ending operator()(const ImportStopped& end) const;
    // The pair is in place, but its line could not be written (reason an errno value).
    Ending lineLost(int reason) const;

    // How the reading child failed, one function a kind.
    static std::string failureText(const ReaderCrashed& failure);
    static std::string failureText(const ReaderKilled& failure);
    static std::string failureText(const ReaderStalled& failure);
    static std::string failureText(const ReaderOverTime& failure);
    static std::string failureText(const ReaderOutOfMemory& failure);
    static std::string failureText(const ReaderNoAnswer& failure);
    static std::string failureText(const ReaderNotStarted& failure);

private:
    Ending onStandardError(const std::string& about, const std::string& what, int status) const;
    std::string whatIsLeft(const pairwriter::PairWriteResult& writing) const;
    std::string leftAsItWas() const;

    const std::string programName;
    const std::string model;
    const std::string output;
    const Fit fit;
};

} // namespace meshalon_import
