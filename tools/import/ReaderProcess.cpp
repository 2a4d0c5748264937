/*
 * Runs a model reader in a forked child, so that a crash, an endless loop or a runaway allocation
 * there does not take the calling process down. The child sends progress texts and then one last
 * answer through a pipe, and also moves a counter it shares with the parent. The parent decodes
 * the messages while it watches for a stop request and for a child that gets no further, and kills
 * the child in either case. Only after the child is reaped is the outcome settled, as its exit
 * status can overrule a mesh that arrived.
 */
#include "tools/import/ReaderProcess.h"

#include "tools/import/ImportError.h"
#include "tools/import/MemoryBudget.h"
#include "tools/import/ReaderWire.h"
#include "tools/import/SharedProgress.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

namespace meshalon_import {

namespace {

// The longest single wait for data, and so about how late a stop request or a stall is noticed.
constexpr auto tick = std::chrono::milliseconds(100);

// The child's side.
int channel = -1;
// Filled in by the parent just before the fork, so the child starts with its own copy.
ReadBounds childBounds;
// This and childFiles are globals because memoryExceeded is handed only the limit but has to
// report them as well.
std::uint64_t childFileBytes = 0;
int childFiles = 0;

// A pipe may accept only part of the bytes, so it writes on until all are gone. Each part counts
// as progress, which keeps a long transfer from looking like a stall.
void send(const void* bytes, std::size_t size) {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t done = ::write(channel, next, size);
        if (done < 0 && errno == EINTR)
            continue;
        // Uses _exit so that the child does not run exit handlers or flush stdio buffers it
        // inherited from the parent.
        if (done <= 0)
            ::_exit(1); // the parent is gone
        next += done;
        size -= std::size_t(done);
        SharedProgress::advance();
    }
}

void send(const std::string& bytes) {
    send(bytes.data(), bytes.size());
}

// The start message goes first, then the bare vertex and triangle arrays in that order. Raw memory
// will do because both processes run the same program and so agree on layout and byte order.
void sendMesh(const TriangleMesh& mesh) {
    send(wire::encodeMeshStart(mesh, MemoryBudget::peak()));
    // In pieces, so that the parent sees each one arrive.
    const auto sendInPieces = [](const void* data, std::size_t size) {
        // One MiB: an array of 2.5 MiB goes as two full pieces and a half one.
        constexpr std::size_t piece = std::size_t{1} << 20;
        const char* bytes = static_cast<const char*>(data);
        for (std::size_t offset = 0; offset < size; offset += piece)
            send(bytes + offset, std::min(piece, size - offset));
    };
    sendInPieces(mesh.vertices.data(), mesh.vertices.size() * wire::pointSize);
    sendInPieces(mesh.triangles.data(), mesh.triangles.size() * wire::triangleSize);
}

// Called from inside an allocation: allocates nothing, and does not return.
void memoryExceeded(std::uint64_t limit) {
    const auto message =
        wire::encodeMemoryExceeded(limit, childFileBytes, std::uint32_t(childFiles));
    send(message.data(), message.size());
    ::_exit(1);
}

void setDisposition(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

[[noreturn]] void
runChild(const std::function<TriangleMesh(const std::function<void(const std::string&)>&)>& read,
         pid_t parent) {
    // Die as any process does: of the terminal's signals (unless ignored, as in a background
    // job), of its own crash even where a sanitizer would catch it, and with the parent.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // With no new action given, sigaction only reports the current one.
        struct sigaction current = {};
        sigaction(signal, nullptr, &current);
        if (current.sa_handler != SIG_IGN)
            setDisposition(signal, SIG_DFL);
    }
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        setDisposition(signal, SIG_DFL);
    // Writing to a pipe whose reader is gone then fails with an error that send can handle,
    // instead of killing the child.
    setDisposition(SIGPIPE, SIG_IGN);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Checked after prctl: a parent that died before that call sends no death signal, but the
    // child then has another parent already.
    if (::getppid() != parent)
        ::_exit(1);

    // Starts from the bound for no files, 2 GB by default; filesOpenedInChild raises it as files
    // are opened.
    MemoryBudget::start(childBounds.memoryFor(0), memoryExceeded);
    try {
        const TriangleMesh mesh =
            read([](const std::string& text) { send(wire::encodeProgress(text)); });
        sendMesh(mesh);
        ::_exit(0);
    } catch (const ImportError& error) {
        // A refusal ends with exit status 1 like other failures, but its message has been sent by
        // then and is what the parent reports.
        send(wire::encodeRefusal(error.file(), error.reason()));
    } catch (const std::bad_alloc&) {
        // Under the bound, the system refuses only what goes past it.
        memoryExceeded(MemoryBudget::limit());
    }
    ::_exit(1);
}

// Signals that a process commonly brings on itself. Others, such as SIGKILL or SIGTERM, are
// reported as coming from outside.
bool crashSignal(int signal) {
    for (const int own : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP})
        if (signal == own)
            return true;
    return false;
}

// The parent's side: reads what the child sends while watching that it gets further, and
// that this process is not asked to stop.
class ChildWatch {
public:
    enum class Wait { done, closed, stalled, stopped };

    ChildWatch(int channel, const SharedProgress& progress, const ReadBounds& bounds,
               const std::function<int()>& stopSignal)
        : channel(channel)
        , progress(progress)
        , bounds(bounds)
        , stopSignal(stopSignal)
        , lastCount(progress.count())
        , lastAdvance(Clock::now()) {}

    // Fills the whole buffer or says why not. The pipe closing halfway gives closed, so a cut-off
    // message is not taken for a whole one.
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
        // A stray byte after the last message ends the wait too. The caller then closes the pipe,
        // so a child that goes on writing gets an error and exits.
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
            // Asked before each wait, so a stop request gets through even while data keeps coming.
            // An empty function means that nothing can stop the read.
            if ((signal = stopSignal ? stopSignal() : 0) != 0)
                return Wait::stopped;
            pollfd ready{channel, POLLIN, 0};
            // A closed pipe also makes poll return above 0, and the read that follows then finds
            // the end. An interrupted poll goes through the checks below like a timeout and soon
            // asks for the stop signal again.
            const int polled = ::poll(&ready, 1, int(std::chrono::milliseconds(tick).count()));
            if (polled > 0)
                return Wait::done;
            // The child may be working without sending anything; a moved counter restarts the
            // clock before the quiet time is measured.
            if (progress.count() != lastCount)
                advanced();
            const double quiet = std::chrono::duration<double>(Clock::now() - lastAdvance).count();
            longestQuietSeconds = std::max(longestQuietSeconds, quiet);
            // With a bound of 60 s and a wait of 0.1 s, a stall shows at roughly 60.1 s.
            if (quiet > bounds.stallSeconds)
                return Wait::stalled;
        }
    }

    void advanced() {
        // The quiet time that ends here is recorded before the clock restarts, or the longest one
        // could be missed.
        const double quiet = std::chrono::duration<double>(Clock::now() - lastAdvance).count();
        longestQuietSeconds = std::max(longestQuietSeconds, quiet);
        lastCount = progress.count();
        lastAdvance = Clock::now();
    }

    const int channel;
    // The references are not copies: the counter, the bounds and the stop function have to outlive
    // the watch.
    const SharedProgress& progress;
    const ReadBounds& bounds;
    const std::function<int()>& stopSignal;
    std::uint64_t lastCount;
    Clock::time_point lastAdvance;
    double longestQuietSeconds = 0.0;
    int signal = 0;
};

// Reads the child's messages up to its last one: done when it got one, closed when the child
// ended without one or sent one that lies, stalled or stopped when the watch ended the wait.
ChildWatch::Wait receive(ChildWatch& watch, ReadOutcome& outcome,
                         const std::function<void(const std::string&)>& progress) {
    // An empty result from decode does not tell why it failed, so the source keeps the reason of
    // its last read here.
    ChildWatch::Wait waited = ChildWatch::Wait::done;
    const wire::Source source = [&](void* into, std::size_t size) {
        return (waited = watch.readExactly(into, size)) == ChildWatch::Wait::done;
    };
    for (;;) {
        std::optional<wire::Message> message = wire::decode(source);
        if (!message)
            return waited;
        if (auto* text = std::get_if<wire::Progress>(&*message)) {
            // A progress text is not an answer, so the loop goes on to the next message.
            if (progress)
                progress(text->text);
        } else if (auto* refusal = std::get_if<wire::Refusal>(&*message)) {
            outcome.end = Refusal{std::move(refusal->file), std::move(refusal->reason)};
            return ChildWatch::Wait::done;
        } else if (auto* mesh = std::get_if<wire::Mesh>(&*message)) {
            outcome.end = ReadMesh{std::move(mesh->mesh)};
            outcome.figures.peakHeld = mesh->peakHeld;
            return ChildWatch::Wait::done;
        } else if (auto* memory = std::get_if<wire::MemoryExceeded>(&*message)) {
            outcome.end = ReaderFailure{
                ReaderOutOfMemory{memory->limit, memory->fileBytes, int(memory->files)}};
            return ChildWatch::Wait::done;
        } else {
            return ChildWatch::Wait::closed;
        }
    }
}

} // namespace

// Runs in the child. The arguments replace the stored figures and are not added to them, so they
// have to be totals over the files opened so far.
void filesOpenedInChild(std::uint64_t bytes, int files) {
    childFileBytes = bytes;
    childFiles = files;
    // A file the model names is charged before any of it is read: one that the bound as it
    // stands cannot hold is not read. (The first file opened is the model itself.)
    if (files > 1 && bytes > MemoryBudget::limit())
        memoryExceeded(MemoryBudget::limit());
    // By default 100 MB of files allow 4 GB, at 40 bytes for each file byte; up to 50 MB the floor
    // of 2 GB holds. A fixed bound stays the same.
    MemoryBudget::raiseTo(childBounds.memoryFor(bytes));
}

ReadOutcome
readInChild(const std::function<TriangleMesh(const std::function<void(const std::string&)>&)>& read,
            const ReadBounds& bounds, const std::function<void(const std::string&)>& progress,
            const std::function<int()>& stopSignal) {
    ReadOutcome outcome;
    // Made before the fork, so that the parent can see the counter that the child moves.
    const SharedProgress shared;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        outcome.end = ReaderFailure{
            ReaderNotStarted{std::string("cannot start the reader: ") + std::strerror(errno)}};
        return outcome;
    }
    // Has to come before the fork. Afterwards the two processes have separate globals, which is
    // why the child's file figures travel in a message.
    childBounds = bounds;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        outcome.end = ReaderFailure{
            ReaderNotStarted{std::string("cannot start the reader: ") + std::strerror(errno)}};
        ::close(pipe[0]);
        ::close(pipe[1]);
        return outcome;
    }
    // The child gives up its copy of the read end; while it held one, its writes would not fail
    // when the parent is gone.
    if (child == 0) {
        ::close(pipe[0]);
        channel = pipe[1];
        runChild(read, parent);
    }
    ::close(pipe[1]);

    // The parent's write end is closed by now; if it were open, the pipe would not report its end
    // when the child exits.
    ChildWatch watch(pipe[0], shared, bounds, stopSignal);
    ChildWatch::Wait waited = receive(watch, outcome, progress);
    if (waited == ChildWatch::Wait::done) {
        // A child that hangs after its answer is still watched. A stall or a stop here replaces
        // the answer, while a closed pipe leaves it standing.
        const ChildWatch::Wait end = watch.waitForEnd();
        if (end == ChildWatch::Wait::stalled || end == ChildWatch::Wait::stopped)
            waited = end;
    }
    ::close(pipe[0]);
    // Without the kill, the wait below could block for as long as the stuck child lives.
    if (waited == ChildWatch::Wait::stalled || waited == ChildWatch::Wait::stopped)
        ::kill(child, SIGKILL);

    int status = 0;
    rusage usage{};
    // Tried again when a signal interrupts it, so that the child is reaped and status and usage
    // are really filled in.
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR)
        ;
    // Linux gives ru_maxrss in kilobytes.
    outcome.figures.peakKilobytes = usage.ru_maxrss;
    outcome.figures.longestQuietSeconds = watch.longestQuiet();
    // Stop and stall are tested before the signal status, because the parent's own SIGKILL would
    // otherwise be reported as a kill from outside.
    if (waited == ChildWatch::Wait::stopped) {
        outcome.end = ReadStopped{watch.stoppedBy()};
    } else if (waited == ChildWatch::Wait::stalled) {
        outcome.end = ReaderFailure{ReaderStalled{bounds.stallSeconds}};
    } else if (WIFSIGNALED(status)) {
        // A child killed halfway through its answer has given none.
        const int signal = WTERMSIG(status);
        outcome.end = crashSignal(signal) ? ReaderFailure{ReaderCrashed{signal}}
                                          : ReaderFailure{ReaderKilled{signal}};
    } else if (std::holds_alternative<ReadMesh>(outcome.end) && WEXITSTATUS(status) != 0) {
        // A mesh counts only with exit status 0. A refusal or a memory message comes with status 1
        // and is kept.
        outcome.end = ReaderFailure{ReaderNoAnswer{WEXITSTATUS(status)}};
    } else if (waited != ChildWatch::Wait::done) {
        // The pipe closed before a last message came, so the exit status is all there is to
        // report.
        outcome.end = ReaderFailure{ReaderNoAnswer{WEXITSTATUS(status)}};
    }
    return outcome;
}

} // namespace meshalon_import
