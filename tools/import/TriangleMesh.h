#pragma once

#include "tools/meshtext/MeshText.h"

#include <cstdint>
#include <vector>

namespace meshalon_import {

// The viewer reads face indices with a 32-bit signed conversion: 0 to 2^31 - 1.
constexpr std::uint64_t viewerVertexLimit = std::uint64_t{1} << 31;

// One flat list of triangles over one list of vertices, as the viewer's two files hold it.
struct TriangleMesh {
    std::vector<meshtext::Point> vertices;
    std::vector<meshtext::Triangle> triangles;
};

} // namespace meshalon_import
