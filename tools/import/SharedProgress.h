#pragma once

#include <atomic>
#include <cstdint>

namespace meshalon_import {

// How far the reading has got, as a count in memory that a forked child shares with its
// parent: everything on the reading path calls advance() when it gets further, and the
// parent ends a child whose count stands still for too long.
class SharedProgress {
public:
    SharedProgress();
    ~SharedProgress();
    SharedProgress(const SharedProgress&) = delete;
    SharedProgress& operator=(const SharedProgress&) = delete;

    std::uint64_t count() const;

    // Counts for the one that lives; nothing while none does (reading in the same process).
    static void advance();

private:
    std::atomic<std::uint64_t>* shared;
};

} // namespace meshalon_import
