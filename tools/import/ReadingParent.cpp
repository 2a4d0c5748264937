#include "tools/import/ReadingParent.h"

#include "tools/import/ReaderWire.h"
#include "tools/import/ReadingChild.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

namespace meshalon_import {

namespace {

constexpr auto tick = std::chrono::milliseconds(100);

bool crashSignal(int signal) {
    for (const int own : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP})
        if (signal == own)
            return true;
    return false;
}

// Reads what the child sends while watching that it gets further, that it keeps within the time
// limit, and that this process is not asked to stop.
class ChildWatch {
public:
    enum class Wait { done, closed, stalled, overTime, stopped };

    ChildWatch(int pipe, const SharedProgress& shared, const ReadBounds& limits,
               const std::function<int()>& stop)
        : channel(pipe)
        , progress(shared)
        , bounds(limits)
        , stopSignal(stop)
        , lastCount(shared.count())
        , started(Clock::now())
        , lastAdvance(started) {}

    Wait readExactly(void* into, std::size_t size) {
        char* next = static_cast<char*>(into);
        while (size > 0) {
            const Wait waited = waitForData();
            if (waited != Wait::done)
                return waited;
            const ssize_t got = ::read(channel, next, size);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0)
                return Wait::closed;
            next += got;
            size -= std::size_t(got);
            advanced();
        }
        return Wait::done;
    }

    // Until the child closes the pipe, which it does by ending.
    Wait waitForEnd() {
        char byte = 0;
        const Wait waited = readExactly(&byte, 1);
        return waited == Wait::done ? Wait::closed : waited;
    }

    double longestQuiet() const { return longestQuietSeconds; }
    int stoppedBy() const { return signal; }

private:
    using Clock = std::chrono::steady_clock;

    Wait waitForData() {
        for (;;) {
            if ((signal = stopSignal ? stopSignal() : 0) != 0)
                return Wait::stopped;
            // Asked before the pipe, which a child that keeps sending never leaves empty.
            if (std::chrono::duration<double>(Clock::now() - started).count() >
                bounds.timeLimitSeconds)
                return Wait::overTime;
            pollfd ready{channel, POLLIN, 0};
            const int polled = ::poll(&ready, 1, int(std::chrono::milliseconds(tick).count()));
            if (polled > 0)
                return Wait::done;
            if (progress.count() != lastCount)
                advanced();
            const double quiet = std::chrono::duration<double>(Clock::now() - lastAdvance).count();
            longestQuietSeconds = std::max(longestQuietSeconds, quiet);
            if (quiet > bounds.stallSeconds)
                return Wait::stalled;
        }
    }

    void advanced() {
        const double quiet = std::chrono::duration<double>(Clock::now() - lastAdvance).count();
        longestQuietSeconds = std::max(longestQuietSeconds, quiet);
        lastCount = progress.count();
        lastAdvance = Clock::now();
    }

    const int channel;
    const SharedProgress& progress;
    const ReadBounds& bounds;
    const std::function<int()>& stopSignal;
    std::uint64_t lastCount;
    const Clock::time_point started;
    Clock::time_point lastAdvance;
    double longestQuietSeconds = 0.0;
    int signal = 0;
};

// While one lives, the children of this process are not reaped by the system: a process started
// with SIGCHLD ignored (which an exec keeps) or not waited for would otherwise lose its child's
// end, and a reader that crashed would read as one that ended without an answer.
class ChildEndsKept {
public:
    ChildEndsKept() {
        sigaction(SIGCHLD, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN || (previous.sa_flags & SA_NOCLDWAIT) != 0) {
            struct sigaction byDefault = {};
            byDefault.sa_handler = SIG_DFL;
            sigemptyset(&byDefault.sa_mask);
            changed = sigaction(SIGCHLD, &byDefault, nullptr) == 0;
        }
    }
    ~ChildEndsKept() {
        if (changed)
            sigaction(SIGCHLD, &previous, nullptr);
    }
    ChildEndsKept(const ChildEndsKept&) = delete;
    ChildEndsKept& operator=(const ChildEndsKept&) = delete;

private:
    struct sigaction previous = {};
    bool changed = false;
};

// The most names of files left out that are kept: a child that lies must not fill the memory.
constexpr std::size_t mostLeftOut = 100;

// Reads the child's messages up to its last one: done when it got one, closed when the child
// ended without one or sent one that lies, stalled, over time or stopped when the watch ended
// the wait.
ChildWatch::Wait receive(ChildWatch& watch, ReadOutcome& outcome, const Progress& progress) {
    ChildWatch::Wait waited = ChildWatch::Wait::done;
    const wire::Source source = [&](void* into, std::size_t size) {
        return (waited = watch.readExactly(into, size)) == ChildWatch::Wait::done;
    };
    std::vector<std::string> leftOut;
    for (;;) {
        std::optional<wire::Message> message = wire::decode(source);
        if (!message)
            return waited;
        if (auto* text = std::get_if<wire::Progress>(&*message)) {
            if (progress)
                progress(text->text);
        } else if (auto* left = std::get_if<wire::LeftOut>(&*message)) {
            if (leftOut.size() < mostLeftOut)
                leftOut.push_back(std::move(left->file));
        } else if (auto* mesh = std::get_if<ReadMesh>(&*message)) {
            outcome.figures.peakHeld = mesh->peakHeld;
            mesh->leftOut = std::move(leftOut);
            outcome.end = std::move(*mesh);
            return ChildWatch::Wait::done;
        } else if (auto* refusal = std::get_if<Refusal>(&*message)) {
            outcome.end = std::move(*refusal);
            return ChildWatch::Wait::done;
        } else if (auto* memory = std::get_if<ReaderOutOfMemory>(&*message)) {
            outcome.end = ReaderFailure{*memory};
            return ChildWatch::Wait::done;
        } else {
            return ChildWatch::Wait::closed;
        }
    }
}

} // namespace

ReadOutcome readInChild(ChildRead read, const ReadRequest& request, const ReadBounds& bounds,
                        const Progress& progress, const std::function<int()>& stopSignal) {
    ReadOutcome outcome;
    const SharedProgress shared;
    const ChildEndsKept childEnds;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        outcome.end = ReaderFailure{
            ReaderNotStarted{std::string("cannot start the reader: ") + std::strerror(errno)}};
        return outcome;
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        outcome.end = ReaderFailure{
            ReaderNotStarted{std::string("cannot start the reader: ") + std::strerror(errno)}};
        ::close(pipe[0]);
        ::close(pipe[1]);
        return outcome;
    }
    if (child == 0) {
        ::close(pipe[0]);
        runReadingChild(pipe[1], parent, bounds, read, request, bool(progress));
    }
    ::close(pipe[1]);

    ChildWatch watch(pipe[0], shared, bounds, stopSignal);
    ChildWatch::Wait waited = receive(watch, outcome, progress);
    if (waited == ChildWatch::Wait::done) {
        const ChildWatch::Wait end = watch.waitForEnd();
        if (end != ChildWatch::Wait::closed)
            waited = end;
    }
    ::close(pipe[0]);
    const bool ended = waited == ChildWatch::Wait::stalled ||
                       waited == ChildWatch::Wait::overTime || waited == ChildWatch::Wait::stopped;
    if (ended)
        ::kill(child, SIGKILL);

    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR)
        ;
    outcome.figures.peakKilobytes = usage.ru_maxrss;
    outcome.figures.longestQuietSeconds = watch.longestQuiet();
    if (waited == ChildWatch::Wait::stopped) {
        outcome.end = ReadStopped{watch.stoppedBy()};
    } else if (waited == ChildWatch::Wait::stalled) {
        outcome.end = ReaderFailure{ReaderStalled{bounds.stallSeconds}};
    } else if (waited == ChildWatch::Wait::overTime) {
        outcome.end = ReaderFailure{ReaderOverTime{bounds.timeLimitSeconds}};
    } else if (WIFSIGNALED(status)) {
        // A child killed halfway through its answer has given none.
        const int signal = WTERMSIG(status);
        outcome.end = crashSignal(signal) ? ReaderFailure{ReaderCrashed{signal}}
                                          : ReaderFailure{ReaderKilled{signal}};
    } else if (std::holds_alternative<ReadMesh>(outcome.end) && WEXITSTATUS(status) != 0) {
        outcome.end = ReaderFailure{ReaderNoAnswer{WEXITSTATUS(status)}};
    } else if (waited != ChildWatch::Wait::done) {
        outcome.end = ReaderFailure{ReaderNoAnswer{WEXITSTATUS(status)}};
    }
    return outcome;
}

} // namespace meshalon_import
