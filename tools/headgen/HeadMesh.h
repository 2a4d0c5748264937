#pragma once

// The built-in mesh: the head surface laid out in rows, stitched into triangles, tilted back
// a little and fitted into its box.

#include "tools/meshtext/MeshText.h"

#include <vector>

namespace headgen {

struct HeadMesh {
    std::vector<meshtext::Point> points;
    std::vector<meshtext::Triangle> triangles;
};

// Always the same mesh. Throws std::runtime_error if it misses one of its fixed figures.
HeadMesh buildHeadMesh();

} // namespace headgen
