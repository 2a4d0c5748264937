#pragma once

#include "tools/import/ImportTypes.h"
#include "tools/import/ReadingChild.h"

#include <functional>

namespace meshalon_import {

// Runs read in a child process within bounds (runReadingChild), watches it and takes the mesh it
// returns over a pipe. The child only reads: whatever kills it leaves nothing on disk, and a
// signal that ends it is its own fault or someone else's, never this process's. The child is
// ended when it gets no further for bounds.stallSeconds, when the whole read takes longer than
// bounds.timeLimitSeconds, or when stopSignal, asked while waiting, gives a signal other than 0.
// progress gets the texts the child sends; when it is empty, the child sends none.
ReadOutcome readInChild(ChildRead read, const ReadRequest& request, const ReadBounds& bounds,
                        const Progress& progress, const std::function<int()>& stopSignal);

} // namespace meshalon_import
