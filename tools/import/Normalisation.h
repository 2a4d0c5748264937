#pragma once

#include "TriangleMesh.h"

namespace meshimport {

struct BoundingBox {
    meshtext::Point min;
    meshtext::Point max;
};

// The smallest axis-aligned box around all vertices; all zero for no vertices.
BoundingBox boundingBoxOf(const std::vector<meshtext::Point>& vertices);

// Moves the mesh so that its bounding box is centred on the origin and scales it uniformly
// so that its height (the y extent) is 1: y then spans exactly -0.5 to 0.5. Returns the box
// the mesh had before. Throws ImportError for a coordinate that is not finite, for a mesh
// without height and for one too extreme to scale.
BoundingBox normalise(TriangleMesh& mesh);

} // namespace meshimport
