// importMesh on small model files of every format the importer promises to read.

#include "ImportError.h"
#include "ImportTestSupport.h"
#include "ModelImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

namespace {

using importtest::fixture;
using meshimport::ImportError;
using meshimport::importMesh;
using meshtext::Point;

std::tuple<double, double, double> key(const Point& p) {
    return {p.x, p.y, p.z};
}

// Every vertex is used by a triangle, and no triangle repeats a corner.
void expectEveryVertexUsedOnce(const meshimport::TriangleMesh& mesh) {
    std::vector<bool> used(mesh.vertices.size(), false);
    for (const meshtext::Triangle& t : mesh.triangles) {
        ASSERT_LT(std::max({t.a, t.b, t.c}), mesh.vertices.size());
        EXPECT_TRUE(t.a != t.b && t.b != t.c && t.a != t.c);
        used[t.a] = used[t.b] = used[t.c] = true;
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
}

class BoxModel : public testing::TestWithParam<const char*> {};

// The box from (1, 2, 3) to (3, 6, 4): 2 wide, 4 high, 1 deep.
TEST_P(BoxModel, BecomesEightCornersAndTwelveTrianglesOfHeightOne) {
    const meshimport::ImportedMesh imported = importMesh(fixture(GetParam()));

    EXPECT_EQ(imported.mesh.vertices.size(), 8u);
    EXPECT_EQ(imported.mesh.triangles.size(), 12u);
    expectEveryVertexUsedOnce(imported.mesh);

    std::set<std::tuple<double, double, double>> corners;
    for (const Point& p : imported.mesh.vertices)
        corners.insert(key(p));
    std::set<std::tuple<double, double, double>> expected;
    for (double x : {-0.25, 0.25})
        for (double y : {-0.5, 0.5})
            for (double z : {-0.125, 0.125})
                expected.insert({x, y, z});
    EXPECT_EQ(corners, expected);

    EXPECT_EQ(key(imported.sourceBox.min), key(Point{1, 2, 3}));
    EXPECT_EQ(key(imported.sourceBox.max), key(Point{3, 6, 4}));
}

INSTANTIATE_TEST_SUITE_P(Formats, BoxModel,
                         testing::Values("box-quads.obj", "box-extras.obj", "box.off",
                                         "box-ascii.ply", "box-binary.ply", "box.stl"));

TEST(GltfModel, PlacesBothNodesOfItsTree) {
    // One triangle (0,0,0) (1,0,0) (0,1,0) under a parent moved by 10 in x and scaled by 2;
    // one child as it is, the other moved by 3 in y. In all: x 10 to 12, y 0 to 8.
    const meshimport::ImportedMesh imported = importMesh(fixture("two-nodes.gltf"));

    ASSERT_EQ(imported.mesh.triangles.size(), 2u);
    ASSERT_EQ(imported.mesh.vertices.size(), 6u);
    std::set<std::tuple<double, double, double>> vertices;
    for (const Point& p : imported.mesh.vertices)
        vertices.insert(key(p));
    const std::set<std::tuple<double, double, double>> expected{
        {-0.125, -0.5, 0}, {0.125, -0.5, 0}, {-0.125, -0.25, 0},
        {-0.125, 0.25, 0}, {0.125, 0.25, 0}, {-0.125, 0.5, 0}};
    EXPECT_EQ(vertices, expected);
}

TEST(SmallModel, KeepsTrianglesOfTinyArea) {
    // The box at a ten-thousandth of its size: every triangle is far below 1e-6 in area.
    importtest::TemporaryFolder folder;
    const double corners[8][3] = {{1, 2, 3}, {3, 2, 3}, {3, 6, 3}, {1, 6, 3},
                                  {1, 2, 4}, {3, 2, 4}, {3, 6, 4}, {1, 6, 4}};
    std::string obj;
    for (const auto& c : corners)
        obj += "v " + std::to_string(c[0] * 1e-4) + " " + std::to_string(c[1] * 1e-4) + " " +
               std::to_string(c[2] * 1e-4) + "\n";
    obj += "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n";
    importtest::writeFile(folder / "tiny.obj", obj);

    const auto imported = importMesh(folder / "tiny.obj");
    EXPECT_EQ(imported.mesh.triangles.size(), 12u);
    EXPECT_EQ(imported.mesh.vertices.size(), 8u);
}

struct BadModelCase {
    const char* name;
    const char* file; // a fixture, or a name that does not exist
    const char* reason;
};

class BadModel : public testing::TestWithParam<BadModelCase> {};

TEST_P(BadModel, IsRefusedWithTheFileAndTheReason) {
    const std::string path = fixture(GetParam().file);
    try {
        importMesh(path);
        FAIL() << "no error";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.file(), path);
        EXPECT_NE(error.reason().find(GetParam().reason), std::string::npos) << error.reason();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadModel,
    testing::Values(BadModelCase{"Missing", "no-such-model.obj",
                                 "cannot open: No such file or directory"},
                    BadModelCase{"Folder", ".", "is a folder"},
                    BadModelCase{"Empty", "empty.obj", "is empty"},
                    BadModelCase{"UnknownFormat", "unknown.xyzzy", "cannot read as a model"},
                    BadModelCase{"Broken", "broken.gltf", "cannot read as a model"},
                    BadModelCase{"NoFaces", "no-faces.obj", "has no triangles"},
                    BadModelCase{"OnlyACollapsedTriangle", "degenerate.obj", "has no triangles"},
                    BadModelCase{"ZeroHeight", "flat.obj", "has zero height"},
                    BadModelCase{"NotFinite", "not-finite.ply", "not a finite number"}),
    [](const testing::TestParamInfo<BadModelCase>& info) { return info.param.name; });

TEST(VertexLimit, RefusesAModelWithMoreVerticesThanAllowed) {
    meshimport::ImportOptions options;
    options.maxVertices = 7;
    EXPECT_THROW(importMesh(fixture("box-quads.obj"), options), ImportError);
    options.maxVertices = 8;
    EXPECT_EQ(importMesh(fixture("box-quads.obj"), options).mesh.vertices.size(), 8u);
}

TEST(Progress, IsToldOnlyForModelsAboveTheThreshold) {
    importtest::TemporaryFolder folder;
    std::vector<std::string> told;
    meshimport::ImportOptions options;
    options.progress = [&told](const std::string& what) { told.push_back(what); };

    meshimport::importModel(fixture("box.off"), folder / "out", options);
    EXPECT_TRUE(told.empty());

    options.progressAbove = 11;
    meshimport::importModel(fixture("box.off"), folder / "out", options);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(), "read 12 triangles; merging");
    EXPECT_EQ(told.back(), "writing " + (folder / "out"));
}

} // namespace
