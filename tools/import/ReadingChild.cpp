#include "tools/import/ReadingChild.h"

#include "tools/import/ImportError.h"
#include "tools/import/MemoryBudget.h"
#include "tools/import/ReaderWire.h"
#include "tools/import/SharedProgress.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <new>
#include <sys/prctl.h>
#include <unistd.h>

namespace meshalon_import {

namespace {

// The pipe to the parent: a global, for the allocation functions send from.
int channel = -1;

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

void send(const std::string& bytes) {
    send(bytes.data(), bytes.size());
}

// In pieces, so that the parent sees each one arrive.
void sendInPieces(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t offset = 0; offset < size; offset += wire::pieceSize)
        send(bytes + offset, std::min(wire::pieceSize, size - offset));
}

void sendMesh(const ReadMesh& read) {
    for (const std::string& file : read.leftOut)
        send(wire::encodeLeftOut(file));
    send(wire::encodeMeshStart(read.mesh, MemoryBudget::peak()));
    sendInPieces(read.mesh.vertices.data(), read.mesh.vertices.size() * wire::pointSize);
    sendInPieces(read.mesh.triangles.data(), read.mesh.triangles.size() * wire::triangleSize);
}

// Called from inside an allocation: allocates nothing, and does not return.
void memoryExceeded(std::uint64_t limit, std::uint64_t fileBytes, int files) {
    const auto message = wire::encodeMemoryExceeded(limit, fileBytes, std::uint32_t(files));
    send(message.data(), message.size());
    ::_exit(1);
}

void setDisposition(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Die as any process does: of the terminal's signals (unless ignored, as in a background job),
// of its own crash even where a sanitizer would catch it, and with the parent.
void dieAsAnyProcess(pid_t parent) {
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
}

} // namespace

void runReadingChild(int toParent, pid_t parent, const ReadBounds& bounds, ChildRead read,
                     const ReadRequest& request, bool tellProgress) {
    channel = toParent;
    dieAsAnyProcess(parent);
    MemoryBudget::start(bounds, memoryExceeded);
    try {
        const Progress progress =
            tellProgress
                ? Progress([](const std::string& text) { send(wire::encodeProgress(text)); })
                : Progress();
        sendMesh(read(request, progress));
        ::_exit(0);
    } catch (const ImportError& error) {
        send(wire::encodeRefusal(error.file(), error.reason()));
    } catch (const std::bad_alloc&) {
        // Under the bound, the system refuses only what goes past it.
        MemoryBudget::refused();
    }
    ::_exit(1);
}

} // namespace meshalon_import
