#include "mesh/EarlyMeshLoad.h"

#include "mesh/Mesh.h"
#include "mesh/MeshReading.h"

namespace {

// The one whose reading the next Mesh() takes; only the toolkit's thread touches it.
EarlyMeshLoad* running = nullptr;

} // namespace

EarlyMeshLoad::EarlyMeshLoad()
    : reading(std::make_unique<MeshReading>(Mesh::builtInVertexPath, Mesh::builtInIndexPath,
                                            PieceSplit::forThisMachine())) {
    reading->startOnThread();
    if (!running)
        running = this;
}

EarlyMeshLoad::~EarlyMeshLoad() {
    if (running == this)
        running = nullptr;
}

std::unique_ptr<MeshReading> EarlyMeshLoad::takeOver() {
    return running ? std::move(running->reading) : nullptr;
}
