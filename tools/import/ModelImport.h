#pragma once

#include "Normalisation.h"
#include "TriangleMesh.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace meshimport {

struct ImportOptions {
    std::uint64_t maxVertices = viewerVertexLimit;
    // Told what happens next while a model of more than progressAbove triangles is worked
    // on; may be empty.
    std::function<void(const std::string&)> progress;
    std::size_t progressAbove = 1'000'000;
};

struct ImportedMesh {
    TriangleMesh mesh;     // centred, 1.0 high
    BoundingBox sourceBox; // where the model was, in its own units
};

// Reads a model with assimp and turns it into the viewer's mesh: all triangles of the scene
// merged, unused vertices dropped, centred and scaled to height 1. Throws ImportError.
ImportedMesh importMesh(const std::string& modelPath, const ImportOptions& options = {});

// importMesh, then writes face-vertices.txt and face-index.txt into outputFolder, both or
// neither. Throws ImportError naming the model or the output file at fault.
ImportedMesh importModel(const std::string& modelPath, const std::string& outputFolder,
                         const ImportOptions& options = {});

} // namespace meshimport
