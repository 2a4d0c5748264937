#pragma once

// The reading child: everything after fork. It is watched through a count of its progress that
// it shares with its parent (SharedProgress, ProgressBeat), holds its memory within a bound
// (MemoryBudget), reads, and sends its end to the parent over a pipe (runReadingChild).

#include "tools/import/ImportTypes.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/time.h>
#include <sys/types.h>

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

    // The bound for no files at all, raised as files are charged, never past the machine's
    // physical memory (see ReadBounds::memoryFor).
    static void start(const ReadBounds& bounds, Exceeded exceeded);
    // The files opened so far hold fileBytes on the disk in all (a sparse file's holes hold
    // nothing: a reader that fills them in memory pays for it as it allocates). A file the model
    // names is charged before any of it is read, and one that the bound as it stands cannot hold
    // ends the child (the first file is the model itself); then the bound is raised to what
    // files of that size may need, and files that even the raised bound cannot hold end it too.
    // Nothing before start().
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

using Progress = std::function<void(const std::string&)>;

// What the reading child is to read, taken from ImportOptions, where the defaults are.
struct ReadRequest {
    std::string modelPath;
    bool allowOutside{};
    std::uint64_t maxVertices{};
    // Progress is told for models of more triangles than this.
    std::size_t progressAbove{};
};

// The child's work: an ordinary function of the request, which sends its progress texts with
// progress (empty when nobody listens), and throws ImportError to refuse.
using ChildRead = ReadMesh (*)(const ReadRequest& request, const Progress& progress);

// The reading child, from fork on: dies as any process does, holds its memory within bounds
// (MemoryBudget), confines itself to reading the model's folder (confineToFolder), does read and
// sends its end to the parent over channel (see ReaderWire). Never returns.
[[noreturn]] void runReadingChild(int channel, pid_t parent, const ReadBounds& bounds,
                                  ChildRead read, const ReadRequest& request, bool tellProgress);

} // namespace meshalon_import
