#pragma once

#include "tools/import/ReadBounds.h"
#include "tools/import/ReadOutcome.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

namespace meshalon_import {

using Progress = std::function<void(const std::string&)>;

// What the reading child is to read.
struct ReadRequest {
    std::string modelPath;
    bool allowOutside = false;
    std::uint64_t maxVertices = viewerVertexLimit;
    // Progress is told for models of more triangles than this.
    std::size_t progressAbove = 1'000'000;
};

// The child's work: an ordinary function of the request, which sends its progress texts with
// progress (empty when nobody listens), and throws ImportError to refuse.
using ChildRead = ReadMesh (*)(const ReadRequest& request, const Progress& progress);

// The reading child, from fork on: dies as any process does, holds its memory within bounds
// (MemoryBudget), does read and sends its end to the parent over channel (see ReaderWire).
// Never returns.
[[noreturn]] void runReadingChild(int channel, pid_t parent, const ReadBounds& bounds,
                                  ChildRead read, const ReadRequest& request, bool tellProgress);

} // namespace meshalon_import
