// turnUpright: each up axis turned to +y by a rotation, never a mirror, alone and on the way
// through the importer.

#include "tests/support/FileContents.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/import/Fit.h"
#include "tools/import/ModelImport.h"
#include "tools/import/Orient.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using meshalon_import::TriangleMesh;
using meshalon_import::UpAxis;
using meshtext::Point;
using meshtext::Triangle;

// A corner of a box with its three edges of lengths 1, 2 and 3 along x, y and z: no turn or
// mirror looks like another. Its triangles face out.
const std::vector<Point> corner = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
const std::vector<Triangle> cornerFaces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

TriangleMesh cornerMesh() {
    return {corner, cornerFaces};
}

struct OrientCase {
    const char* name;
    UpAxis up;
    std::array<Point, 4> turned; // where each vertex of the corner goes
};

void PrintTo(const OrientCase& orient, std::ostream* out) {
    *out << orient.name;
}

Point minus(const Point& a, const Point& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double dot(const Point& a, const Point& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Point cross(const Point& a, const Point& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Each triangle faces away from the inside of the solid: its corners go round
// counter-clockwise seen from outside, as before the turn.
void expectFacingOut(const TriangleMesh& mesh) {
    Point inside{};
    for (const Point& p : mesh.vertices)
        inside = {inside.x + p.x / 4, inside.y + p.y / 4, inside.z + p.z / 4};
    for (const Triangle& t : mesh.triangles) {
        const Point& a = mesh.vertices[t.a];
        const Point normal = cross(minus(mesh.vertices[t.b], a), minus(mesh.vertices[t.c], a));
        EXPECT_GT(dot(normal, minus(a, inside)), 0)
            << "triangle " << t.a << ' ' << t.b << ' ' << t.c << " faces in";
    }
}

class TurnUpright : public testing::TestWithParam<OrientCase> {};

TEST_P(TurnUpright, PutsEachVertexWhereTheTurnTakesItAndKeepsTheTrianglesFacingOut) {
    TriangleMesh mesh = cornerMesh();

    meshalon_import::turnUpright(mesh, GetParam().up);

    ASSERT_EQ(mesh.vertices.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const Point& expected = GetParam().turned[i];
        EXPECT_EQ(mesh.vertices[i].x, expected.x) << "vertex " << i;
        EXPECT_EQ(mesh.vertices[i].y, expected.y) << "vertex " << i;
        EXPECT_EQ(mesh.vertices[i].z, expected.z) << "vertex " << i;
    }
    expectFacingOut(mesh);
}

// The same corner as an OBJ file, through the importer: each triangle's corners in their
// order where the turn, the centring and the scaling by height take them.
TEST_P(TurnUpright, StandsAnImportedModelUpWithoutMirroringIt) {
    const TemporaryFolder folder;
    writeFile(folder / "corner.obj", "v 0 0 0\nv 1 0 0\nv 0 2 0\nv 0 0 3\n"
                                     "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
    meshalon_import::ImportOptions options;
    options.up = GetParam().up;
    options.fit = meshalon_import::Fit::height;

    const meshalon_import::ImportedMesh imported =
        meshalon_import::importInProcess(folder / "corner.obj", options);

    const std::array<Point, 4>& turned = GetParam().turned;
    const meshalon_import::BoundingBox box =
        meshalon_import::boundingBoxOf({turned.begin(), turned.end()});
    const double height = box.max.y - box.min.y;
    const auto fitted = [&](const Point& p) {
        return Point{(p.x - (box.min.x + box.max.x) / 2) / height,
                     (p.y - (box.min.y + box.max.y) / 2) / height,
                     (p.z - (box.min.z + box.max.z) / 2) / height};
    };
    const TriangleMesh& mesh = imported.mesh;
    ASSERT_EQ(mesh.triangles.size(), cornerFaces.size());
    for (std::size_t f = 0; f < cornerFaces.size(); ++f) {
        const Triangle& written = mesh.triangles[f];
        const Triangle& source = cornerFaces[f];
        for (const auto& [corner, vertex] :
             {std::pair{written.a, source.a}, {written.b, source.b}, {written.c, source.c}}) {
            ASSERT_LT(corner, mesh.vertices.size());
            const Point expected = fitted(turned[vertex]);
            EXPECT_NEAR(mesh.vertices[corner].x, expected.x, 1e-6) << "vertex " << vertex;
            EXPECT_NEAR(mesh.vertices[corner].y, expected.y, 1e-6) << "vertex " << vertex;
            EXPECT_NEAR(mesh.vertices[corner].z, expected.z, 1e-6) << "vertex " << vertex;
        }
    }
    expectFacingOut(mesh);
}

INSTANTIATE_TEST_SUITE_P(
    Axes, TurnUpright,
    testing::Values(
        OrientCase{"Y", UpAxis::y, {{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}}}},
        OrientCase{"MinusY", UpAxis::minusY, {{{0, 0, 0}, {-1, 0, 0}, {0, -2, 0}, {0, 0, 3}}}},
        OrientCase{"X", UpAxis::x, {{{0, 0, 0}, {0, 1, 0}, {-2, 0, 0}, {0, 0, 3}}}},
        OrientCase{"MinusX", UpAxis::minusX, {{{0, 0, 0}, {0, -1, 0}, {2, 0, 0}, {0, 0, 3}}}},
        // What faced -y faces the viewer.
        OrientCase{"Z", UpAxis::z, {{{0, 0, 0}, {1, 0, 0}, {0, 0, -2}, {0, 3, 0}}}},
        OrientCase{"MinusZ", UpAxis::minusZ, {{{0, 0, 0}, {1, 0, 0}, {0, 0, 2}, {0, -3, 0}}}}),
    [](const testing::TestParamInfo<OrientCase>& info) { return info.param.name; });

} // namespace
