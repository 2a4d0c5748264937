#pragma once

#include "tools/import/ReadBounds.h"

#include <cstddef>
#include <cstdint>

namespace meshalon_import {

// Bounds all the memory the reading child holds, however it is taken: operator new, malloc,
// or a library's own mapping. Outside sanitizer builds the bound is a limit on the child's data
// (RLIMIT_DATA: its heap and every private writable mapping) above what it had at start(), so
// the system itself refuses what goes past it; refused() is how an allocation function hears
// of that (AllocationFailures.cpp does so for meshalon-import's malloc, calloc and realloc).
// Sanitizer builds map terabytes of shadow memory, so there the sanitizer's allocator counts
// every block through its hooks instead. Either way an allocation past the bound calls the
// given function, which must not return: the child reports and ends, because a reader that
// asks for far more than its files could need is broken, and letting it go on would only take
// the machine's memory. Until start() nothing is bounded.
class MemoryBudget {
public:
    // Told the bound and the files charged so far.
    using Exceeded = void (*)(std::uint64_t limit, std::uint64_t fileBytes, int files);

    // The bound for no files at all, raised as files are charged.
    static void start(const ReadBounds& bounds, Exceeded exceeded);
    // The files opened so far are fileBytes in all: a file the model names is charged before
    // any of it is read, and one that the bound as it stands cannot hold ends the child (the
    // first file is the model itself); then the bound is raised to what files of that size may
    // need. Nothing before start().
    static void charge(std::uint64_t fileBytes, int files);
    static std::uint64_t limit();
    // The system refused an allocation: past the bound, once started. Allocates nothing.
    static void refused();
    // An allocation of size is about to be made: where the bound is counted, one that would
    // pass it ends the child before it is made (a reader that reserves gigabytes it never
    // touches must not get them, not even as address space).
    static void aboutToAllocate(std::size_t size);
    // The most held at once since start(): counted where the sanitizer's allocator counts,
    // otherwise the growth of the address space at its peak.
    static std::uint64_t peak();
};

} // namespace meshalon_import
