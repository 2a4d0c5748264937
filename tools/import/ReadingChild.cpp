#include "tools/import/ReadingChild.h"

#include "tools/import/Confinement.h"
#include "tools/import/ReaderWire.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#ifdef MESHALON_SANITIZED
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace meshalon_import {

namespace {

std::atomic<std::uint64_t>* current = nullptr;

void beat(int) {
    SharedProgress::advance(); // a lock-free atomic: safe in a signal handler
}

} // namespace

SharedProgress::SharedProgress() {
    void* page = ::mmap(nullptr, sizeof(std::atomic<std::uint64_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        throw std::bad_alloc();
    shared = new (page) std::atomic<std::uint64_t>(0);
    current = shared;
}

SharedProgress::~SharedProgress() {
    if (current == shared)
        current = nullptr;
    ::munmap(shared, sizeof(std::atomic<std::uint64_t>));
}

std::uint64_t SharedProgress::count() const {
    return shared->load(std::memory_order_relaxed);
}

void SharedProgress::advance() {
    if (current != nullptr)
        current->fetch_add(1, std::memory_order_relaxed);
}

ProgressBeat::ProgressBeat() {
    struct sigaction action = {};
    action.sa_handler = beat;
    sigemptyset(&action.sa_mask);
    // The step's own system calls must not see the beat.
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, &previousAction);
    const itimerval halfSecond = {{0, 500'000}, {0, 500'000}};
    setitimer(ITIMER_REAL, &halfSecond, &previousTimer);
}

ProgressBeat::~ProgressBeat() {
    setitimer(ITIMER_REAL, &previousTimer, nullptr);
    sigaction(SIGALRM, &previousAction, nullptr);
}

namespace {

std::atomic<std::uint64_t> bound{0};
MemoryBudget::Exceeded onExceeded = nullptr;
ReadBounds memoryBounds;
// The machine's physical memory: no bound grows past it.
std::uint64_t machineBytes = UINT64_MAX;
std::uint64_t chargedBytes = 0;
int chargedFiles = 0;

void exceeded() {
    onExceeded(bound.load(std::memory_order_relaxed), chargedBytes, chargedFiles);
}

#ifdef MESHALON_SANITIZED

std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> mostHeld{0};

void counted(std::int64_t bytes) {
    const std::int64_t now = held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t most = mostHeld.load(std::memory_order_relaxed);
    while (now > most && !mostHeld.compare_exchange_weak(most, now))
        ;
    if (now > 0 && std::uint64_t(now) > bound.load(std::memory_order_relaxed))
        exceeded();
}

void allocated(const volatile void*, std::size_t size) {
    counted(std::int64_t(size));
}

// Blocks from before start() are taken off too: the count errs towards allowing more.
void freed(const volatile void* block) {
    if (block != nullptr)
        counted(-std::int64_t(__sanitizer_get_allocated_size(const_cast<const void*>(block))));
}

void bind(std::uint64_t) {}

#else

// /proc/self/status, opened by start(): the child reads it again once confined to the model's
// folder, where it could not open it.
int statusFile = -1;

// A field of /proc/self/status in bytes ("VmData:"), or 0.
std::uint64_t statusBytes(const char* field) {
    char text[8192];
    const ssize_t size = statusFile < 0 ? -1 : ::pread(statusFile, text, sizeof text - 1, 0);
    if (size <= 0)
        return 0;
    text[size] = '\0';
    unsigned long long kilobytes = 0;
    const std::size_t length = std::strlen(field);
    for (const char* line = text; line != nullptr && *line != '\0';
         line = std::strchr(line, '\n') ? std::strchr(line, '\n') + 1 : nullptr)
        if (std::strncmp(line, field, length) == 0) {
            std::sscanf(line + length, "%llu", &kilobytes);
            break;
        }
    return kilobytes * 1024;
}

// What the child held when it started, from its parent: the bound is on top of it.
std::uint64_t dataAtStart = 0;
std::uint64_t addressSpaceAtStart = 0;
// The limit the user set (ulimit -d), which the bound never goes past.
rlim_t userLimit = RLIM_INFINITY;

void bind(std::uint64_t limit) {
    rlimit data{};
    if (getrlimit(RLIMIT_DATA, &data) != 0)
        return;
    const std::uint64_t wanted =
        limit > RLIM_INFINITY - dataAtStart ? RLIM_INFINITY : dataAtStart + limit;
    data.rlim_cur = std::min<rlim_t>(wanted, userLimit);
    setrlimit(RLIMIT_DATA, &data);
}

#endif

} // namespace

void MemoryBudget::start(const ReadBounds& readBounds, Exceeded exceeded) {
    onExceeded = exceeded;
    memoryBounds = readBounds;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    machineBytes =
        pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : UINT64_MAX;
    const std::uint64_t limit = memoryBounds.memoryFor(0, machineBytes);
    bound = limit;
#ifdef MESHALON_SANITIZED
    held = 0;
    mostHeld = 0;
    __sanitizer_install_malloc_and_free_hooks(allocated, freed);
#else
    if (statusFile < 0)
        statusFile = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    dataAtStart = statusBytes("VmData:");
    addressSpaceAtStart = statusBytes("VmSize:");
    rlimit data{};
    if (getrlimit(RLIMIT_DATA, &data) == 0)
        userLimit = data.rlim_cur;
    bind(limit);
#endif
}

void MemoryBudget::charge(std::uint64_t fileBytes, int files) {
    if (onExceeded == nullptr)
        return;
    chargedBytes = fileBytes;
    chargedFiles = files;
    if (files > 1 && fileBytes > bound)
        exceeded();
    const std::uint64_t limit = memoryBounds.memoryFor(fileBytes, machineBytes);
    if (limit > bound) {
        bound = limit;
        bind(limit);
    }
    if (fileBytes > bound)
        exceeded();
}

std::uint64_t MemoryBudget::limit() {
    return bound;
}

void MemoryBudget::refused() {
    if (onExceeded != nullptr)
        exceeded();
}

void MemoryBudget::aboutToAllocate([[maybe_unused]] std::size_t size) {
#ifdef MESHALON_SANITIZED
    const std::int64_t now = held.load(std::memory_order_relaxed) + std::int64_t(size);
    if (onExceeded != nullptr && now > 0 &&
        std::uint64_t(now) > bound.load(std::memory_order_relaxed))
        exceeded();
#endif
}

std::uint64_t MemoryBudget::peak() {
#ifdef MESHALON_SANITIZED
    return std::uint64_t(std::max<std::int64_t>(mostHeld.load(), 0));
#else
    const std::uint64_t most = statusBytes("VmPeak:");
    return most > addressSpaceAtStart ? most - addressSpaceAtStart : 0;
#endif
}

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
        struct sigaction disposition = {};
        sigaction(signal, nullptr, &disposition);
        if (disposition.sa_handler != SIG_IGN)
            setDisposition(signal, SIG_DFL);
    }
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        setDisposition(signal, SIG_DFL);
    setDisposition(SIGPIPE, SIG_IGN);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(1);
}

// Print nothing: what the child says goes over the pipe, and the readers and the libraries under
// them print now and then (the OpenGEX reader's parser: "nullptr returned by creating
// DDLNode."), which would be taken for the importer's words. A sanitizer's report still reaches
// standard error.
void keepQuiet() {
#ifdef MESHALON_SANITIZED
    const int reports = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (reports >= 0)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(reports)));
#endif
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0)
        return;
    ::dup2(nowhere, STDOUT_FILENO);
    ::dup2(nowhere, STDERR_FILENO);
    ::close(nowhere);
}

// The folder the model's files are read from, as ModelReader resolves it; empty when there is
// none, and then nothing is read.
std::string modelFolder(const std::string& modelPath) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(modelPath, error);
    return error ? std::string() : resolved.parent_path().string();
}

} // namespace

void runReadingChild(int toParent, pid_t parent, const ReadBounds& bounds, ChildRead read,
                     const ReadRequest& request, bool tellProgress) {
    channel = toParent;
    dieAsAnyProcess(parent);
    keepQuiet();
    MemoryBudget::start(bounds, memoryExceeded);
    confineToFolder(modelFolder(request.modelPath), request.allowOutside);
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
