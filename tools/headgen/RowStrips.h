#pragma once

// Joins neighbouring rows of vertices into strips of triangles. Each strip is zipped from left
// to right: the next triangle takes the next vertex of whichever row lies further left, so
// rows of different widths and spacings still give well-shaped triangles. A strip between rows
// of a and b vertices has a + b - 2 triangles. Seen from +z, with the upper row above the lower
// one and both running left to right, every triangle is counter-clockwise.

#include "tools/meshtext/MeshText.h"

#include <cstdint>
#include <vector>

namespace headgen {

// rows[r] lists the vertex indices of row r from left to right; xOf[i] is vertex i's x.
// Triangles come strip by strip from the top, each written from its smallest index on.
std::vector<meshtext::Triangle> stitchRows(const std::vector<std::vector<std::uint32_t>>& rows,
                                           const std::vector<double>& xOf);

} // namespace headgen
