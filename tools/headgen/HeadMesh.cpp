#include "tools/headgen/HeadMesh.h"

#include "tools/headgen/BoxFit.h"
#include "tools/headgen/HeadShape.h"
#include "tools/headgen/RowLayout.h"
#include "tools/headgen/RowStrips.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace headgen {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double tiltDegrees = 12.0; // enough to bring the chin in front of the nose tip
constexpr HalfSizes boxHalfSizes{0.272844, 0.5, 0.18552};
// The neck's bottom-right corner, the last vertex of the file, as it must come out.
constexpr double cornerX = 0.0781794;
constexpr double cornerZ = -0.0282644;
constexpr int neckFitPasses = 30;
constexpr double settled = 1e-10; // far below the written precision

struct Surface {
    HeadMesh mesh;
    BoxMap map; // from the tilted surface to the box
};

// Rows become vertices: left to right, top to bottom, except that the crown pair is written
// right one first, which makes the crown's cap triangle the file's first line, 0,1,2.
Surface buildSurface(const HeadShape& shape) {
    const std::vector<Row> rows = layOutRows(shape);
    Surface surface;
    std::vector<std::vector<std::uint32_t>> rowIndices(rows.size());
    std::vector<double> xOf;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        const std::size_t first = surface.mesh.points.size();
        for (std::size_t j = 0; j < row.xs.size(); ++j) {
            const double x = r == 0 ? row.xs[row.xs.size() - 1 - j] : row.xs[j];
            surface.mesh.points.push_back({x, row.y, shape.depth(x, row.y)});
            xOf.push_back(x);
        }
        for (std::size_t j = 0; j < row.xs.size(); ++j) {
            const std::size_t k = r == 0 ? row.xs.size() - 1 - j : j;
            rowIndices[r].push_back(static_cast<std::uint32_t>(first + k));
        }
    }
    surface.mesh.triangles = stitchRows(rowIndices, xOf);
    tiltBack(surface.mesh.points, tiltDegrees);
    surface.map = boxMapFor(surface.mesh.points, boxHalfSizes);
    applyBoxMap(surface.mesh.points, surface.map);
    return surface;
}

// The neck corner, before tilting, that the box map takes to the wanted last vertex.
NeckCorner cornerFor(const BoxMap& map) {
    const double tiltedZ = map.z.unapply(cornerZ);
    const double s = std::sin(tiltDegrees * pi / 180.0);
    const double c = std::cos(tiltDegrees * pi / 180.0);
    return {map.x.unapply(cornerX), (tiltedZ + HeadShape::bottom * s) / c};
}

void require(bool condition, const std::string& what) {
    if (!condition)
        throw std::runtime_error("head mesh: " + what);
}

} // namespace

HeadMesh buildHeadMesh() {
    // The box depends a little on the neck (through the row spacing), so size the neck, fit,
    // and repeat until the corner stays put; two or three passes do.
    NeckCorner corner;
    Surface surface = buildSurface(HeadShape(corner));
    for (int pass = 0; pass < neckFitPasses; ++pass) {
        const NeckCorner next = cornerFor(surface.map);
        if (std::abs(next.halfWidth - corner.halfWidth) < settled &&
            std::abs(next.depth - corner.depth) < settled)
            break;
        corner = next;
        surface = buildSurface(HeadShape(corner));
    }
    const meshtext::Point& last = surface.mesh.points.back();
    require(meshtext::vertexLine(last) == "0.0781794,-0.5,-0.0282644",
            "the neck corner came out as " + meshtext::vertexLine(last));
    return surface.mesh;
}

} // namespace headgen
