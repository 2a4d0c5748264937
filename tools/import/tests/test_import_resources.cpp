// A build whose compiled-in mesh is the importer's output (the box-quads.obj fixture,
// imported at build time): the viewer's Mesh() reads exactly what the importer made.

#include "mesh/Mesh.h"
#include "tools/import/ModelImport.h"
#include "tools/import/tests/ImportTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ImportedResources, AreTheMeshTheViewerLoads) {
    const meshalon_import::ImportedMesh imported =
        meshalon_import::importInProcess(importtest::fixture("box-quads.obj"));

    const Mesh mesh;

    ASSERT_EQ(mesh.vertices.size(), imported.mesh.vertices.size());
    ASSERT_EQ(mesh.faces.size(), imported.mesh.triangles.size());
    ASSERT_EQ(mesh.vertices.size(), 8u);
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const meshtext::Point& p = imported.mesh.vertices[i];
        EXPECT_EQ(mesh.vertices[i]->x, meshtext::roundedCoordinate(p.x)) << "vertex " << i;
        EXPECT_EQ(mesh.vertices[i]->y, meshtext::roundedCoordinate(p.y)) << "vertex " << i;
        EXPECT_EQ(mesh.vertices[i]->z, meshtext::roundedCoordinate(p.z)) << "vertex " << i;
    }
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
        const meshtext::Triangle& t = imported.mesh.triangles[i];
        EXPECT_EQ(mesh.faces[i]->a, mesh.vertices[t.a]) << "face " << i;
        EXPECT_EQ(mesh.faces[i]->b, mesh.vertices[t.b]) << "face " << i;
        EXPECT_EQ(mesh.faces[i]->c, mesh.vertices[t.c]) << "face " << i;
    }
}

} // namespace
