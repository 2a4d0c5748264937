// meshalon-import [OPTIONS] MODEL OUTPUT_DIR: turns a model file into the two mesh files that a
// Meshalon build compiles in. Every way it ends gives one line and an exit status that says
// which: see CommandLine, OutcomeReport and the man page. Only this file writes them and ends.

#include "tools/import/CommandLine.h"
#include "tools/import/ModelImport.h"
#include "tools/import/OneLine.h"
#include "tools/import/OutcomeReport.h"
#include "tools/import/StandardError.h"
#include "tools/import/WholeWrite.h"
#include "tools/process/StopSignals.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <variant>

namespace {

using namespace meshalon_import;

const std::string programName = "meshalon-import";

// Says the ending's line, and ends as it says: by its signal, or with its status.
int endWith(const OutcomeReport& report, const Ending& ending) {
    if (!ending.onStandardOutput) {
        StandardError::write(ending.line);
        if (ending.signal != 0)
            process::StopSignals::endByPendingSignal();
        return ending.status;
    }
    const int failure = writeWhole(STDOUT_FILENO, ending.line);
    // A closed standard output makes SIGPIPE, a request to stop like the others.
    if (const int signal = process::StopSignals::pending(); signal != 0)
        return endWith(report, report(ImportStopped{signal, true}));
    if (failure != 0)
        return endWith(report, report.lineLost(failure));
    // A progress line lost on the way: the pair is in place, but not all was said.
    return StandardError::failed() ? exitStatus::notReported : ending.status;
}

} // namespace

int main(int argc, char* argv[]) {
    CommandLine line = parseCommandLine(argc, argv);
    switch (line.kind) {
    case CommandLine::Kind::help:
        std::cout << usageText(programName);
        return 0;
    case CommandLine::Kind::wrong:
        StandardError::write(
            oneLine(programName + ": " + line.complaint + "; try '" + programName + " --help'") +
            "\n");
        return exitStatus::wrongCommandLine;
    case CommandLine::Kind::import:
        break;
    }
    const OutcomeReport report(programName, line.model, line.output, line.options.fit);
    const process::StopSignals signals;
    const ImportOutcome outcome =
        importIntoFolder(line.model, line.output, line.options, process::StopSignals::pending,
                         [&](const std::string& what) {
                             StandardError::write(report.errorLine(line.model, what));
                         });
    return endWith(report, std::visit(report, outcome.end));
}
