// meshalon-import [OPTIONS] MODEL OUTPUT_DIR: turns a model file into the two mesh files that a
// Meshalon build compiles in. Every way it ends gives one line and an exit status that says
// which: see usageText (CommandLine.cpp), OutcomeReport and the man page.

#include "tools/import/CommandLine.h"
#include "tools/import/ModelImport.h"
#include "tools/import/OneLine.h"
#include "tools/import/OutcomeReport.h"
#include "tools/import/StandardError.h"
#include "tools/process/StopSignals.h"

#include <iostream>
#include <string>
#include <variant>

namespace {

constexpr const char* programName = "meshalon-import";
constexpr int wrongCommandLine = 2;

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
    const meshalon_import::OutcomeReport report(programName, line.model, line.output,
                                                line.options.fit);
    const process::StopSignals signals;
    const meshalon_import::ImportOutcome outcome = meshalon_import::importIntoFolder(
        line.model, line.output, line.options, process::StopSignals::pending,
        [&](const std::string& what) { report.sayError(line.model, what); });
    return std::visit(report, outcome.end);
}
