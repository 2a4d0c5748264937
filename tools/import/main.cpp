// meshalon-import [OPTIONS] MODEL OUTPUT_DIR: turns a model file into the two mesh files that a
// Meshalon build compiles in. Every way it ends gives one line and an exit status that says
// which: see CommandLine, OutcomeReport and the man page. Only this file writes them and ends.

#include "tools/import/CommandLine.h"
#include "tools/import/ModelImport.h"
#include "tools/import/OutcomeReport.h"
#include "tools/process/StopSignals.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <variant>

namespace {

using namespace meshalon_import;

const std::string programName = "meshalon-import";

// Writes all of text unbuffered, so that a failure is seen where it happens: 0, or the reason
// it could not (an errno value; EIO for a write that took nothing).
int writeWhole(int descriptor, const std::string& text) {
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

// Lines for standard error cannot stop the program: a closed standard error (a pipe whose
// reader has gone) or a failing one (a full disk) fails the write, never the import, since what
// is said there is only about the import. SIGPIPE is held back while writing, so that it does
// not reach the stop request that a closed standard output makes.
class StandardError {
public:
    // Writes text whole; false when it could not.
    static bool write(const std::string& text) {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        sigset_t before;
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
        const int reason = writeWhole(STDERR_FILENO, text);
        const bool written = reason == 0;
        // A write into a closed pipe leaves SIGPIPE pending for this thread: take it back.
        if (!written && reason == EPIPE) {
            const timespec now = {0, 0};
            while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR)
                ;
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        errno = reason;
        anyFailed = anyFailed || !written;
        return written;
    }
    // Whether any write has failed.
    static bool failed() { return anyFailed; }

private:
    static inline bool anyFailed = false;
};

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
    if (const int signal = process::StopSignals::pending(); signal != 0) {
        ImportStopped stopped{signal, {}};
        stopped.writing.newPairInPlace = true;
        return endWith(report, report(stopped));
    }
    if (failure != 0)
        return endWith(report, report.lineLost(failure));
    // A progress line lost on the way: the pair is in place, but not all was said.
    return StandardError::failed() ? exitStatus::notReported : ending.status;
}

} // namespace

int main(int argc, char* argv[]) {
    // A program that runs the importer for its own user names its command, which says more.
    const char* callerSet = std::getenv(callerVariable);
    const std::string caller = callerSet != nullptr ? callerSet : "";
    CommandLine line = parseCommandLine(argc, argv, !caller.empty());
    switch (line.kind) {
    case CommandLine::Kind::help:
        std::cout << usageText(programName, !caller.empty());
        return 0;
    case CommandLine::Kind::version:
        std::cout << versionText(programName);
        return 0;
    case CommandLine::Kind::wrong:
        StandardError::write(oneLine(programName + ": " + line.complaint + "; try '" +
                                     (caller.empty() ? programName : caller) + " --help'") +
                             "\n");
        return exitStatus::wrongCommandLine;
    case CommandLine::Kind::import:
        break;
    }
    const OutcomeReport report(programName, line.model, line.output, line.options.fit);
    const process::StopSignals signals;
    const ImportOutcome outcome = importIntoFolder(
        line.model, line.output, line.options, process::StopSignals::pending,
        [&](const std::string& what) { StandardError::write(report.errorLine(line.model, what)); });
    return endWith(report, std::visit(report, outcome.end));
}
