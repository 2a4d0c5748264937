#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <sys/time.h>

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

// While one lives, the shared progress count (SharedProgress) goes up twice a second by itself:
// for a step that is sure to end but says nothing of how far it has got, such as assimp's
// triangulation, which is quadratic in a polygon's corners and takes seconds on one of tens of
// thousands. A reader busy there is then not taken for one that loops. Never around reading,
// where a reader may loop for ever. Only one may live at a time.
class ProgressBeat {
public:
    ProgressBeat();
    ~ProgressBeat();
    ProgressBeat(const ProgressBeat&) = delete;
    ProgressBeat& operator=(const ProgressBeat&) = delete;

private:
    struct sigaction previousAction = {};
    itimerval previousTimer = {};
};

} // namespace meshalon_import
