#pragma once

#include "tools/import/Fit.h"
#include "tools/import/ImportOutcome.h"
#include "tools/import/ReadOutcome.h"

#include <string>

namespace meshalon_import {

// What meshalon-import says as it ends, in one line, and the exit status it ends with: one
// function a kind of end, called by std::visit on ImportOutcome::end.
class OutcomeReport {
public:
    OutcomeReport(std::string programName, std::string model, std::string output, Fit fit);

    // "meshalon-import: about: what" on standard error, as one line.
    void sayError(const std::string& about, const std::string& what) const;

    int operator()(const Imported& end) const;
    int operator()(const Refusal& end) const;
    int operator()(const ReaderFailure& end) const;
    int operator()(const WriteFailed& end) const;
    // Ends the process by the signal, as it would have ended without the importer's cleaning up.
    [[noreturn]] int operator()(const ImportStopped& end) const;

    // How the reading child failed, one function a kind.
    static std::string failureText(const ReaderCrashed& failure);
    static std::string failureText(const ReaderKilled& failure);
    static std::string failureText(const ReaderStalled& failure);
    static std::string failureText(const ReaderOutOfMemory& failure);
    static std::string failureText(const ReaderNoAnswer& failure);
    static std::string failureText(const ReaderNotStarted& failure);

private:
    std::string earlierNote(pairwriter::EarlierReplacement earlier) const;
    std::string leftAsItWas() const;

    const std::string programName;
    const std::string model;
    const std::string output;
    const Fit fit;
};

} // namespace meshalon_import
