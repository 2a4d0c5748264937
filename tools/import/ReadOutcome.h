#pragma once

// How the reading child ended, as its parent saw it: one kind of end, each with what that kind
// carries, and what the read cost.

#include "tools/import/TriangleMesh.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace meshalon_import {

// It sent the merged mesh, in the model's own units, read without the files it names outside
// its folder (leftOut), at a peak held of peakHeld (see MemoryBudget::peak).
struct ReadMesh {
    TriangleMesh mesh;
    std::vector<std::string> leftOut;
    std::uint64_t peakHeld = 0;
};

// The model cannot be imported, and this is why.
struct Refusal {
    std::string file;
    std::string reason;
};

// A signal asked this process to stop; the child was ended.
struct ReadStopped {
    int signal = 0;
};

// A signal of its own fault ended the child (SIGSEGV, SIGABRT, ...).
struct ReaderCrashed {
    int signal = 0;
};

// Another signal ended it, from outside (SIGKILL, ...).
struct ReaderKilled {
    int signal = 0;
};

// It got no further for stallSeconds and was ended.
struct ReaderStalled {
    double stallSeconds = 0.0;
};

// It read for longer than the bound on the whole read, limitSeconds, and was ended.
struct ReaderOverTime {
    double limitSeconds = 0.0;
};

// It asked for more than the memory bound, limit, while reading files of fileBytes in all.
struct ReaderOutOfMemory {
    std::uint64_t limit = 0;
    std::uint64_t fileBytes = 0;
    int files = 0;
};

// It ended without an answer, or with a broken one.
struct ReaderNoAnswer {
    int exitStatus = 0;
};

// It could not be started.
struct ReaderNotStarted {
    std::string reason;
};

using ReaderFailure = std::variant<ReaderCrashed, ReaderKilled, ReaderStalled, ReaderOverTime,
                                   ReaderOutOfMemory, ReaderNoAnswer, ReaderNotStarted>;

// For measuring: the child's peak resident memory, its peak held (see MemoryBudget::peak), and
// the longest it went without getting further.
struct ReadFigures {
    long peakKilobytes = 0;
    std::uint64_t peakHeld = 0;
    double longestQuietSeconds = 0.0;
};

struct ReadOutcome {
    std::variant<ReadMesh, Refusal, ReadStopped, ReaderFailure> end = ReaderNoAnswer{};
    ReadFigures figures;
};

} // namespace meshalon_import
