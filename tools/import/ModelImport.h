#pragma once

#include "tools/import/Fit.h"
#include "tools/import/ImportTypes.h"
#include "tools/import/Orient.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace meshalon_import {

struct ImportOptions {
    std::uint64_t maxVertices = viewerVertexLimit;
    UpAxis up = UpAxis::y;
    Fit fit = Fit::view;
    ReadBounds bounds;
    // Whether the model may name files outside its folder and its subfolders.
    bool allowOutside = false;
    // What happens next is told while a model of more triangles than this is worked on.
    std::size_t progressAbove = 1'000'000;
};

// Told what happens next, for a large model (ImportOptions::progressAbove); may be empty.
using ImportProgress = std::function<void(const std::string&)>;

// Reads a model with assimp and turns it into the viewer's mesh, in this process and without
// bounds, writing nothing: all triangles of the scene merged, turned upright, centred and scaled
// by options.fit. Throws ImportError. For tests and fuzzers; meshalon-import imports into a
// folder.
ImportedMesh importInProcess(const std::string& modelPath, const ImportOptions& options = {},
                             const ImportProgress& progress = {});

// The import as meshalon-import does it, bounded: the model read and merged in a child process
// within options.bounds (see readInChild), then turned, centred and scaled here and written into
// outputFolder as a pair whose names give the old pair or the new one, whole (see
// MeshPairWriter). Only this process writes. stopSignal is asked between the steps; a signal other
// than 0 stops the import.
ImportOutcome importIntoFolder(const std::string& modelPath, const std::string& outputFolder,
                               const ImportOptions& options = {},
                               const std::function<int()>& stopSignal = {},
                               const ImportProgress& progress = {});

} // namespace meshalon_import
