#pragma once

#include "tools/import/ImportTypes.h"

#include <cstddef>
#include <cstdint>

struct aiScene;

namespace meshalon_import {

// What the merge's joins went over, for measuring that it stays in proportion to the scene.
struct MergeWork {
    std::size_t joins = 0;
    std::size_t vertices = 0; // those each join looked at, summed
    std::size_t corners = 0;  // the triangles' corners each join renumbered, summed
};

// Collects the triangles of every mesh that the scene's node tree places, each vertex moved
// by the transforms of its node and all the node's ancestors. Vertices that end up in the same
// place are one vertex, whatever mesh or node they came from: the viewer knows positions only.
// Points, lines, polygons and triangles with two corners in one place are left out, and so is
// every vertex that no kept triangle uses, so each vertex of the result belongs to some
// triangle. A mesh placed by several nodes is taken once per node.
//
// The scene may come from anywhere, not only from a well-behaved importer: references to
// meshes or vertices that do not exist, a node met twice and more than maxVertices vertices
// are reported as ImportError, never read past.
//
// The time it takes is in proportion to the scene, however its meshes are placed: a mesh
// placed many times in one place costs what placing it apart does. work, where given, is told
// what the joins went over.
TriangleMesh mergeScene(const aiScene& scene, std::uint64_t maxVertices = viewerVertexLimit,
                        MergeWork* work = nullptr);

} // namespace meshalon_import
