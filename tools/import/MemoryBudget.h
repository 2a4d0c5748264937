#pragma once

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
    using Exceeded = void (*)(std::uint64_t limit);

    static void start(std::uint64_t limit, Exceeded exceeded);
    // A larger limit from now on (never a smaller one).
    static void raiseTo(std::uint64_t limit);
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
