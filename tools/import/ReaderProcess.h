#pragma once

#include "tools/import/ReadBounds.h"
#include "tools/import/ReadOutcome.h"
#include "tools/import/TriangleMesh.h"

#include <cstdint>
#include <functional>
#include <string>

namespace meshalon_import {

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
