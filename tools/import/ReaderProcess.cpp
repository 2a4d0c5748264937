#include "ReaderProcess.h"

#include "ImportError.h"
#include "MemoryBudget.h"
#include "SharedProgress.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

namespace meshimport {

namespace {

static_assert(sizeof(meshtext::Point) == 3 * sizeof(double) &&
                  std::is_trivially_copyable_v<meshtext::Point>,
              "points go over the pipe as they lie in memory");
static_assert(sizeof(meshtext::Triangle) == 3 * sizeof(std::uint32_t) &&
                  std::is_trivially_copyable_v<meshtext::Triangle>,
              "triangles go over the pipe as they lie in memory");

// What the child sends: a header of type and length, then that many bytes.
enum class Message : std::uint32_t {
    progress = 1,      // text
    refused = 2,       // file length (u32), file, reason
    mesh = 3,          // vertex and triangle counts, peak held (u64 each), vertices, triangles
    tooMuchMemory = 4, // limit, bytes of the files opened (u64 each), files (u32)
    outOfMemory = 5,   // nothing
};

struct Header {
    Message type;
    std::uint32_t padding;
    std::uint64_t length;
};

constexpr std::uint64_t longestText = 1 << 16;
constexpr auto tick = std::chrono::milliseconds(100);

// The child's side.
int channel = -1;
ReadBounds childBounds;
std::uint64_t childFileBytes = 0;
int childFiles = 0;

void send(const void* bytes, std::size_t size) {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t done = ::write(channel, next, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            ::_exit(1); // the parent is gone
        next += done;
        size -= std::size_t(done);
        SharedProgress::advance();
    }
}

void sendHeader(Message type, std::uint64_t length) {
    const Header header{type, 0, length};
    send(&header, sizeof header);
}

void sendText(Message type, const std::string& text) {
    const std::string cut = text.substr(0, longestText);
    sendHeader(type, cut.size());
    send(cut.data(), cut.size());
}

void sendRefusal(const std::string& file, const std::string& reason) {
    const std::string cutFile = file.substr(0, longestText / 2);
    const std::string cutReason = reason.substr(0, longestText / 2);
    const auto fileLength = std::uint32_t(cutFile.size());
    sendHeader(Message::refused, sizeof fileLength + cutFile.size() + cutReason.size());
    send(&fileLength, sizeof fileLength);
    send(cutFile.data(), cutFile.size());
    send(cutReason.data(), cutReason.size());
}

void sendMesh(const TriangleMesh& mesh) {
    const std::uint64_t counts[3] = {mesh.vertices.size(), mesh.triangles.size(),
                                     MemoryBudget::peak()};
    sendHeader(Message::mesh, sizeof counts + counts[0] * sizeof(meshtext::Point) +
                                  counts[1] * sizeof(meshtext::Triangle));
    send(counts, sizeof counts);
    // In pieces, so that the parent sees each one arrive.
    const auto sendInPieces = [](const void* data, std::size_t size) {
        constexpr std::size_t piece = std::size_t{1} << 20;
        const char* bytes = static_cast<const char*>(data);
        for (std::size_t offset = 0; offset < size; offset += piece)
            send(bytes + offset, std::min(piece, size - offset));
    };
    sendInPieces(mesh.vertices.data(), mesh.vertices.size() * sizeof(meshtext::Point));
    sendInPieces(mesh.triangles.data(), mesh.triangles.size() * sizeof(meshtext::Triangle));
}

// Called from inside an allocation: allocates nothing, and does not return.
void memoryExceeded(std::uint64_t limit) {
    struct {
        Header header;
        std::uint64_t limit;
        std::uint64_t fileBytes;
        std::uint32_t files;
        std::uint32_t padding;
    } message{{Message::tooMuchMemory, 0, 20}, limit, childFileBytes, std::uint32_t(childFiles), 0};
    send(&message, sizeof message.header + 20);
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
        struct sigaction current = {};
        sigaction(signal, nullptr, &current);
        if (current.sa_handler != SIG_IGN)
            setDisposition(signal, SIG_DFL);
    }
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        setDisposition(signal, SIG_DFL);
    setDisposition(SIGPIPE, SIG_IGN);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(1);

    MemoryBudget::start(childBounds.memoryFor(0), memoryExceeded);
    try {
        const TriangleMesh mesh =
            read([](const std::string& text) { sendText(Message::progress, text); });
        sendMesh(mesh);
        ::_exit(0);
    } catch (const ImportError& error) {
        sendRefusal(error.file(), error.reason());
    } catch (const std::bad_alloc&) {
        // Under the bound, the system refuses only what goes past it.
        memoryExceeded(MemoryBudget::limit());
    }
    ::_exit(1);
}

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
    Clock::time_point lastAdvance;
    double longestQuietSeconds = 0.0;
    int signal = 0;
};

template <typename Item>
ChildWatch::Wait receiveItems(ChildWatch& watch, std::vector<Item>& items, std::uint64_t count) {
    // Grown as the bytes come, so that a count that lies costs no more than what was sent.
    constexpr std::uint64_t piece = (std::uint64_t{1} << 20) / sizeof(Item) + 1;
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t now = std::min(piece, count - done);
        items.resize(std::size_t(done + now));
        const ChildWatch::Wait waited = watch.readExactly(&items[done], now * sizeof(Item));
        if (waited != ChildWatch::Wait::done)
            return waited;
        done += now;
    }
    return ChildWatch::Wait::done;
}

bool indicesValid(const TriangleMesh& mesh) {
    for (const meshtext::Triangle& t : mesh.triangles)
        if (t.a >= mesh.vertices.size() || t.b >= mesh.vertices.size() ||
            t.c >= mesh.vertices.size())
            return false;
    return true;
}

// Reads the child's messages up to its last one; false when it ended without one.
ChildWatch::Wait receive(ChildWatch& watch, ReadOutcome& outcome,
                         const std::function<void(const std::string&)>& progress) {
    for (;;) {
        Header header{};
        ChildWatch::Wait waited = watch.readExactly(&header, sizeof header);
        if (waited != ChildWatch::Wait::done)
            return waited;
        switch (header.type) {
        case Message::progress:
        case Message::refused: {
            if (header.length > longestText + 4)
                return ChildWatch::Wait::closed;
            std::string text(header.length, '\0');
            if ((waited = watch.readExactly(text.data(), text.size())) != ChildWatch::Wait::done)
                return waited;
            if (header.type == Message::progress) {
                if (progress)
                    progress(text);
                continue;
            }
            std::uint32_t fileLength = 0;
            if (text.size() < sizeof fileLength)
                return ChildWatch::Wait::closed;
            std::memcpy(&fileLength, text.data(), sizeof fileLength);
            if (fileLength > text.size() - sizeof fileLength)
                return ChildWatch::Wait::closed;
            outcome.kind = ReadOutcome::Kind::refused;
            outcome.file = text.substr(sizeof fileLength, fileLength);
            outcome.reason = text.substr(sizeof fileLength + fileLength);
            return ChildWatch::Wait::done;
        }
        case Message::mesh: {
            std::uint64_t counts[3] = {0, 0, 0};
            if ((waited = watch.readExactly(counts, sizeof counts)) != ChildWatch::Wait::done)
                return waited;
            if (counts[0] > viewerVertexLimit || counts[1] > UINT32_MAX ||
                header.length != sizeof counts + counts[0] * sizeof(meshtext::Point) +
                                     counts[1] * sizeof(meshtext::Triangle))
                return ChildWatch::Wait::closed;
            if ((waited = receiveItems(watch, outcome.mesh.vertices, counts[0])) !=
                    ChildWatch::Wait::done ||
                (waited = receiveItems(watch, outcome.mesh.triangles, counts[1])) !=
                    ChildWatch::Wait::done)
                return waited;
            if (!indicesValid(outcome.mesh))
                return ChildWatch::Wait::closed;
            outcome.kind = ReadOutcome::Kind::mesh;
            outcome.peakHeld = counts[2];
            return ChildWatch::Wait::done;
        }
        case Message::tooMuchMemory: {
            struct {
                std::uint64_t limit;
                std::uint64_t fileBytes;
                std::uint32_t files;
            } memory{};
            if (header.length != 20)
                return ChildWatch::Wait::closed;
            if ((waited = watch.readExactly(&memory, 20)) != ChildWatch::Wait::done)
                return waited;
            outcome.kind = ReadOutcome::Kind::tooMuchMemory;
            outcome.memoryLimit = memory.limit;
            outcome.fileBytes = memory.fileBytes;
            outcome.files = int(memory.files);
            return ChildWatch::Wait::done;
        }
        case Message::outOfMemory:
            outcome.kind = ReadOutcome::Kind::outOfMemory;
            return ChildWatch::Wait::done;
        default:
            return ChildWatch::Wait::closed;
        }
    }
}

} // namespace

void filesOpenedInChild(std::uint64_t bytes, int files) {
    childFileBytes = bytes;
    childFiles = files;
    // A file the model names is charged before any of it is read: one that the bound as it
    // stands cannot hold is not read. (The first file opened is the model itself.)
    if (files > 1 && bytes > MemoryBudget::limit())
        memoryExceeded(MemoryBudget::limit());
    MemoryBudget::raiseTo(childBounds.memoryFor(bytes));
}

ReadOutcome
readInChild(const std::function<TriangleMesh(const std::function<void(const std::string&)>&)>& read,
            const ReadBounds& bounds, const std::function<void(const std::string&)>& progress,
            const std::function<int()>& stopSignal) {
    ReadOutcome outcome;
    const SharedProgress shared;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        outcome.reason = std::string("cannot start the reader: ") + std::strerror(errno);
        return outcome;
    }
    childBounds = bounds;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        outcome.reason = std::string("cannot start the reader: ") + std::strerror(errno);
        ::close(pipe[0]);
        ::close(pipe[1]);
        return outcome;
    }
    if (child == 0) {
        ::close(pipe[0]);
        channel = pipe[1];
        runChild(read, parent);
    }
    ::close(pipe[1]);

    ChildWatch watch(pipe[0], shared, bounds, stopSignal);
    ChildWatch::Wait waited = receive(watch, outcome, progress);
    if (waited == ChildWatch::Wait::done) {
        const ChildWatch::Wait end = watch.waitForEnd();
        if (end == ChildWatch::Wait::stalled || end == ChildWatch::Wait::stopped)
            waited = end;
    }
    ::close(pipe[0]);
    if (waited == ChildWatch::Wait::stalled || waited == ChildWatch::Wait::stopped)
        ::kill(child, SIGKILL);

    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR)
        ;
    outcome.peakKilobytes = usage.ru_maxrss;
    outcome.longestQuietSeconds = watch.longestQuiet();
    if (waited == ChildWatch::Wait::stopped) {
        outcome.kind = ReadOutcome::Kind::stopped;
        outcome.signal = watch.stoppedBy();
    } else if (waited == ChildWatch::Wait::stalled) {
        outcome.kind = ReadOutcome::Kind::stalled;
    } else if (WIFSIGNALED(status)) {
        // A child killed halfway through its answer has given none.
        outcome.kind =
            crashSignal(WTERMSIG(status)) ? ReadOutcome::Kind::crashed : ReadOutcome::Kind::killed;
        outcome.signal = WTERMSIG(status);
        outcome.mesh = {};
    } else if (outcome.kind == ReadOutcome::Kind::mesh && WEXITSTATUS(status) != 0) {
        outcome.kind = ReadOutcome::Kind::noAnswer;
        outcome.exitStatus = WEXITSTATUS(status);
        outcome.mesh = {};
    } else if (waited != ChildWatch::Wait::done) {
        outcome.kind = ReadOutcome::Kind::noAnswer;
        outcome.exitStatus = WEXITSTATUS(status);
    }
    return outcome;
}

} // namespace meshimport
