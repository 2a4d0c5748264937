#include "tools/import/Weld.h"

#include <meshoptimizer.h>

#include <algorithm>

namespace meshalon_import {

namespace {

using meshtext::Point;
using meshtext::Triangle;

// meshoptimizer sees the vertices as records of bytes and the triangles as one index list.
static_assert(sizeof(Point) == 3 * sizeof(double));
static_assert(sizeof(Triangle) == 3 * sizeof(unsigned int));

unsigned int* cornersOf(std::vector<Triangle>& triangles) {
    return triangles.empty() ? nullptr : &triangles.front().a;
}

constexpr std::uint32_t unused = UINT32_MAX;

} // namespace

bool joinIdentical(TriangleMesh& mesh, std::size_t firstTriangle) {
    const std::size_t count = mesh.vertices.size();
    std::vector<unsigned int> remap(count);
    // Without an index list, the first of each kind are numbered in the vertices' order.
    const std::size_t kinds = meshopt_generateVertexRemap(
        remap.data(), nullptr, count, mesh.vertices.data(), count, sizeof(Point));
    if (kinds == count)
        return false;
    std::vector<Point> joined(kinds);
    meshopt_remapVertexBuffer(joined.data(), mesh.vertices.data(), count, sizeof(Point),
                              remap.data());
    mesh.vertices = std::move(joined);
    // The first distinct vertices are each the first of their kind: their numbers stay.
    if (firstTriangle < mesh.triangles.size()) {
        unsigned int* corners = cornersOf(mesh.triangles) + 3 * firstTriangle;
        meshopt_remapIndexBuffer(corners, corners, 3 * (mesh.triangles.size() - firstTriangle),
                                 remap.data());
    }
    return true;
}

bool joinAsWritten(TriangleMesh& mesh) {
    for (Point& p : mesh.vertices)
        p = {meshtext::roundedCoordinate(p.x), meshtext::roundedCoordinate(p.y),
             meshtext::roundedCoordinate(p.z)};
    // Written values are never -0 ("0" reads back as 0) nor NaN: equal bits, equal lines.
    if (!joinIdentical(mesh))
        return false;

    // Rare: the merge kept apart what the text joins.
    std::vector<Triangle>& triangles = mesh.triangles;
    triangles.erase(
        std::remove_if(triangles.begin(), triangles.end(),
                       [](const Triangle& t) { return t.a == t.b || t.b == t.c || t.a == t.c; }),
        triangles.end());
    // Numbered again in the vertices' order, as the merge numbered them.
    std::vector<std::uint32_t> newIndex(mesh.vertices.size(), unused);
    for (const Triangle& t : triangles)
        newIndex[t.a] = newIndex[t.b] = newIndex[t.c] = 0;
    std::vector<Point> kept;
    for (std::uint32_t i = 0; i < newIndex.size(); ++i)
        if (newIndex[i] != unused) {
            newIndex[i] = std::uint32_t(kept.size());
            kept.push_back(mesh.vertices[i]);
        }
    for (Triangle& t : triangles)
        t = {newIndex[t.a], newIndex[t.b], newIndex[t.c]};
    mesh.vertices = std::move(kept);
    return true;
}

} // namespace meshalon_import
