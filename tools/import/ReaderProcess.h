#pragma once

#include "tools/import/ReadBounds.h"
#include "tools/import/TriangleMesh.h"

#include <cstdint>
#include <functional>
#include <string>

namespace meshalon_import {

// How the reading child ended, as its parent saw it.
struct ReadOutcome {
    enum class Kind {
        mesh,          // it sent the merged mesh
        refused,       // it said why the model cannot be imported: file, reason
        crashed,       // a signal of its own fault ended it (SIGSEGV, SIGABRT, ...): signal
        killed,        // another signal ended it, from outside (SIGKILL, ...): signal
        stalled,       // it got no further for the bound's time and was ended
        tooMuchMemory, // it asked for more than the bound: memoryLimit, fileBytes, files
        noAnswer,      // it ended without an answer, or a broken one (exitStatus), or could
                       // not be started (reason)
        stopped,       // a signal asked this process to stop: signal; the child was ended
    };
    Kind kind = Kind::noAnswer;
    TriangleMesh mesh; // in the model's own units
    std::string file;
    std::string reason;
    int signal = 0;
    int exitStatus = 0;
    std::uint64_t memoryLimit = 0;
    std::uint64_t fileBytes = 0;
    int files = 0;
    // For measuring: the child's peak resident memory, its peak held (see MemoryBudget::peak),
    // and the longest it went without getting further.
    long peakKilobytes = 0;
    std::uint64_t peakHeld = 0;
    double longestQuietSeconds = 0.0;
};

// Runs read (in practice: assimp's reading and the merge) in a child process within bounds,
// and takes the mesh it returns over a pipe. The child only reads: whatever kills it leaves
// nothing on disk, and a signal that ends it is its own fault or someone else's, never this
// process's. progress gets the texts the child sends with its own progress function;
// stopSignal is asked while waiting, and a signal other than 0 ends the child.
ReadOutcome readInChild(
    const std::function<TriangleMesh(const std::function<void(const std::string&)>& progress)>&
        read,
    const ReadBounds& bounds, const std::function<void(const std::string&)>& progress,
    const std::function<int()>& stopSignal);

// Told by the reader of each file it opens, in the child: raises the memory bound to what
// files of that size may need.
void filesOpenedInChild(std::uint64_t bytes, int files);

} // namespace meshalon_import
