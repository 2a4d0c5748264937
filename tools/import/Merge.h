#pragma once

#include "tools/import/ImportTypes.h"

#include <cstdint>

struct aiScene;

namespace meshalon_import {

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
TriangleMesh mergeScene(const aiScene& scene, std::uint64_t maxVertices = viewerVertexLimit);

} // namespace meshalon_import
