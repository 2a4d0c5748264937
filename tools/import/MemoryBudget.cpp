/*
 * Keeps one memory bound for the process and enforces it in one of two ways chosen at build time.
 * Normally the bound becomes a soft RLIMIT_DATA on top of what the process held at the start, and
 * a refused allocation comes back through refused(). In a sanitized build the allocator's hooks
 * keep a running count and compare it with the bound themselves. Both ways end in the callback
 * given to start(), which must run first; charge() then raises the bound as files are opened.
 */
#include "tools/import/MemoryBudget.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

#ifdef MESHALON_SANITIZED
#include <sanitizer/allocator_interface.h>
#endif

namespace meshalon_import {

namespace {

std::atomic<std::uint64_t> bound{0};
MemoryBudget::Exceeded onExceeded = nullptr;
ReadBounds bounds;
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
    // A failed exchange reloads most, so the loop ends once this thread's value is stored or
    // another thread has stored one at least as high.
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

// A field of /proc/self/status in bytes ("VmData:"), or 0.
std::uint64_t statusBytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr)
        return 0;
    char line[256];
    unsigned long long kilobytes = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, length) == 0) {
            // The kernel gives the figure in kB: "VmData: 1234 kB" yields 1234, returned as
            // 1263616 bytes.
            std::sscanf(line + length, "%llu", &kilobytes);
            break;
        }
    std::fclose(status);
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
    // Saturates at RLIM_INFINITY, since a wrapped sum would set a tiny limit.
    const std::uint64_t wanted =
        limit > RLIM_INFINITY - dataAtStart ? RLIM_INFINITY : dataAtStart + limit;
    // Only the soft limit changes; the hard one is written back as read, so later calls can still
    // raise the soft one.
    data.rlim_cur = std::min<rlim_t>(wanted, userLimit);
    setrlimit(RLIMIT_DATA, &data);
}

#endif

} // namespace

void MemoryBudget::start(const ReadBounds& readBounds, Exceeded exceeded) {
    onExceeded = exceeded;
    bounds = readBounds;
    const std::uint64_t limit = bounds.memoryFor(0);
    bound = limit;
#ifdef MESHALON_SANITIZED
    held = 0;
    mostHeld = 0;
    __sanitizer_install_malloc_and_free_hooks(allocated, freed);
#else
    // Both baselines and the user's limit must be read before bind(), which uses them and
    // overwrites the soft limit.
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
    // Compared with the bound before it is raised: under a bound of 2 GB, a second file that
    // brings the total to 3 GB ends the read, while a first file of 3 GB passes.
    if (files > 1 && fileBytes > bound)
        exceeded();
    const std::uint64_t limit = bounds.memoryFor(fileBytes);
    // The bound only grows here.
    if (limit > bound) {
        bound = limit;
        bind(limit);
    }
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

} // namespace meshalon_import
