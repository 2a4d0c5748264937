#pragma once

#include <cstdint>

namespace meshimport {

// Bounds what the reading child may hold through operator new, which this file replaces for
// the whole program (assimp allocates through it too). Until start() nothing is counted or
// bounded; after it, an allocation that would take the bytes held past the limit calls the
// given function instead, which must not return: the child reports and ends, because a
// reader that asks for far more than its files could need is broken, and letting it go on
// would only take the machine's memory. Works alike in sanitizer builds, where the address
// space cannot be limited.
class MemoryBudget {
public:
    using Exceeded = void (*)(std::uint64_t wanted, std::uint64_t limit);

    static void start(std::uint64_t limit, Exceeded exceeded);
    // A larger limit from now on (never a smaller one).
    static void raiseTo(std::uint64_t limit);
    static std::uint64_t limit();
    // The most held at once since start().
    static std::uint64_t peak();
};

} // namespace meshimport
