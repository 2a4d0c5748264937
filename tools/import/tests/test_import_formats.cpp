// importInProcess on small model files of every format the importer promises to read.

#include "tests/support/FileContents.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/import/ImportTypes.h"
#include "tools/import/ModelImport.h"
#include "tools/import/tests/ImportTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <tuple>
#include <variant>
#include <vector>

namespace {

using importtest::fixture;
using meshalon_import::ImportError;
using meshalon_import::importInProcess;
using meshtext::Point;

std::tuple<double, double, double> key(const Point& p) {
    return {p.x, p.y, p.z};
}

// Every vertex is used by a triangle, and no triangle repeats a corner.
void expectEveryVertexUsedOnce(const meshalon_import::TriangleMesh& mesh) {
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
    const meshalon_import::ImportedMesh imported = importInProcess(fixture(GetParam()));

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
                                         "box-ascii.ply", "box-binary.ply", "box.stl", "box.dae",
                                         "box.fbx",
                                         // Every corner twice, once in each of two meshes.
                                         "box-two-groups.obj"));

TEST(GltfModel, PlacesBothNodesOfItsTree) {
    // One triangle (0,0,0) (1,0,0) (0,1,0) under a parent moved by 10 in x and scaled by 2;
    // one child as it is, the other moved by 3 in y. In all: x 10 to 12, y 0 to 8.
    const meshalon_import::ImportedMesh imported = importInProcess(fixture("two-nodes.gltf"));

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

// A LightWave scene of two objects, each a model file of its own beside it: the box as six
// quads, and as OFF placed 10 further along x.
TEST(LightWaveScene, PlacesEachObjectItLoads) {
    const meshalon_import::ImportedMesh imported =
        importInProcess(fixture("scene-two-objects.lws"));

    EXPECT_EQ(imported.mesh.vertices.size(), 16u);
    EXPECT_EQ(imported.mesh.triangles.size(), 24u);
    EXPECT_EQ(key(imported.sourceBox.min), key(Point{1, 2, 3}));
    EXPECT_EQ(key(imported.sourceBox.max), key(Point{13, 6, 4}));
}

class SmallModel : public testing::TestWithParam<double> {};

// The box at a small fraction of its size: every triangle far below the 1e-6 square units
// below which assimp would drop it, and at a ten-millionth all corners within the 1e-5 inside
// which assimp's own joining would make them one.
TEST_P(SmallModel, KeepsAllItsCornersAndTriangles) {
    TemporaryFolder folder;
    const double corners[8][3] = {{1, 2, 3}, {3, 2, 3}, {3, 6, 3}, {1, 6, 3},
                                  {1, 2, 4}, {3, 2, 4}, {3, 6, 4}, {1, 6, 4}};
    std::ostringstream obj;
    obj.precision(9);
    for (const auto& c : corners)
        obj << "v " << c[0] * GetParam() << ' ' << c[1] * GetParam() << ' ' << c[2] * GetParam()
            << '\n';
    obj << "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n";
    writeFile(folder / "tiny.obj", obj.str());

    const auto imported = importInProcess(folder / "tiny.obj");
    EXPECT_EQ(imported.mesh.triangles.size(), 12u);
    EXPECT_EQ(imported.mesh.vertices.size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(Scales, SmallModel, testing::Values(1e-4, 1e-7));

struct UpCase {
    const char* name;
    meshalon_import::UpAxis up;
    Point highCorner; // where the corner (1, 2, 8) lands
    Point extent;     // of the written box
};

class UpAxis : public testing::TestWithParam<UpCase> {};

// A tower 1 wide (x), 2 deep (y) and 8 high (z), from the origin: as most STL files, z up.
TEST_P(UpAxis, TurnsTheModelBeforeScalingIt) {
    meshalon_import::ImportOptions options;
    options.up = GetParam().up;
    // By height, so that every turn is scaled alike and only the turn differs.
    options.fit = meshalon_import::Fit::height;

    const meshalon_import::ImportedMesh imported =
        importInProcess(fixture("tower-z-up.stl"), options);

    const meshalon_import::BoundingBox box = meshalon_import::boundingBoxOf(imported.mesh.vertices);
    EXPECT_EQ(box.min.y, -0.5);
    EXPECT_EQ(box.max.y, 0.5);
    EXPECT_DOUBLE_EQ(box.max.x - box.min.x, GetParam().extent.x);
    EXPECT_DOUBLE_EQ(box.max.z - box.min.z, GetParam().extent.z);
    const Point corner = GetParam().highCorner;
    EXPECT_EQ(std::count_if(imported.mesh.vertices.begin(), imported.mesh.vertices.end(),
                            [&corner](const Point& p) {
                                return std::abs(p.x - corner.x) < 1e-12 &&
                                       std::abs(p.y - corner.y) < 1e-12 &&
                                       std::abs(p.z - corner.z) < 1e-12;
                            }),
              1);
    // The box where the model was, in its own units, whatever the turn.
    EXPECT_EQ(key(imported.sourceBox.max), key(Point{1, 2, 8}));
}

INSTANTIATE_TEST_SUITE_P(
    Axes, UpAxis,
    testing::Values(
        // Lying on its back, as before: 8 deep.
        UpCase{"Y", meshalon_import::UpAxis::y, {0.25, 0.5, 2}, {0.5, 1, 4}},
        // Standing, 1.0 high; what faced -y faces the viewer.
        UpCase{"Z", meshalon_import::UpAxis::z, {0.0625, 0.5, -0.125}, {0.125, 1, 0.25}},
        UpCase{"MinusZ", meshalon_import::UpAxis::minusZ, {0.0625, -0.5, 0.125}, {0.125, 1, 0.25}},
        UpCase{"X", meshalon_import::UpAxis::x, {-1, 0.5, 4}, {2, 1, 8}},
        UpCase{"MinusX", meshalon_import::UpAxis::minusX, {1, -0.5, 4}, {2, 1, 8}},
        UpCase{"MinusY", meshalon_import::UpAxis::minusY, {-0.25, -0.5, 2}, {0.5, 1, 4}}),
    [](const testing::TestParamInfo<UpCase>& info) { return info.param.name; });

TEST(UpAxisNames, AreTheAxesWithAnOptionalMinus) {
    EXPECT_EQ(meshalon_import::upAxisNamed("z"), meshalon_import::UpAxis::z);
    EXPECT_EQ(meshalon_import::upAxisNamed("-X"), meshalon_import::UpAxis::minusX);
    EXPECT_EQ(meshalon_import::upAxisNamed("+y"), std::nullopt);
    EXPECT_EQ(meshalon_import::upAxisNamed("zz"), std::nullopt);
    EXPECT_EQ(meshalon_import::upAxisNamed(""), std::nullopt);
}

struct BadModelCase {
    const char* name;
    const char* file; // a fixture, or a name that does not exist
    const char* reason;
    meshalon_import::Fit fit = meshalon_import::Fit::view;
};

void PrintTo(const BadModelCase& bad, std::ostream* out) {
    *out << bad.name;
}

class BadModel : public testing::TestWithParam<BadModelCase> {};

TEST_P(BadModel, IsRefusedWithTheFileAndTheReason) {
    const std::string path = fixture(GetParam().file);
    meshalon_import::ImportOptions options;
    options.fit = GetParam().fit;
    try {
        importInProcess(path, options);
        FAIL() << "no error";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.file(), path);
        EXPECT_NE(error.reason().find(GetParam().reason), std::string::npos) << error.reason();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadModel,
    testing::Values(
        BadModelCase{"Missing", "no-such-model.obj", "cannot open: No such file or directory"},
        BadModelCase{"Folder", ".", "is a folder"}, BadModelCase{"Empty", "empty.obj", "is empty"},
        BadModelCase{"UnknownFormat", "unknown.xyzzy", "cannot read as a model"},
        BadModelCase{"Broken", "broken.gltf", "cannot read as a model"},
        BadModelCase{"NoFaces", "no-faces.obj", "has no triangles"},
        BadModelCase{"OnlyACollapsedTriangle", "degenerate.obj", "has no triangles"},
        BadModelCase{"ZeroHeight", "flat.obj", "has zero height", meshalon_import::Fit::height},
        BadModelCase{"ZeroWidthAndHeight", "line-along-z.obj", "has zero width and height"},
        BadModelCase{"NotFinite", "not-finite.ply", "not a finite number"},
        // No placeholder counts as geometry: assimp would draw the skeleton or the node tree
        // as a mesh of its own making (BVH 16 triangles, the cameras 24), and import a scene
        // without the objects it could not load (the one box) or in their place (4 triangles).
        BadModelCase{"OnlyMotion", "motion.bvh",
                     "holds only motion (a skeleton and its animation), no mesh"},
        BadModelCase{"OnlyCameras", "cameras-only.dae",
                     "has no triangles (points, lines and collapsed triangles are not faces)"},
        BadModelCase{"SceneWithAnObjectMissing", "scene-missing-object.lws",
                     "/fixtures/no-such-object.obj, a part of the scene, which is not there"},
        BadModelCase{"SceneWithEveryObjectMissing", "scene-missing-objects.lws",
                     "/fixtures/no-such-object.obj, a part of the scene, which is not there"}),
    [](const testing::TestParamInfo<BadModelCase>& info) { return info.param.name; });

TEST(VertexLimit, RefusesAModelWithMoreVerticesThanAllowed) {
    meshalon_import::ImportOptions options;
    options.maxVertices = 7;
    EXPECT_THROW(importInProcess(fixture("box-quads.obj"), options), ImportError);
    options.maxVertices = 8;
    EXPECT_EQ(importInProcess(fixture("box-quads.obj"), options).mesh.vertices.size(), 8u);
}

TEST(Progress, IsToldOnlyForModelsAboveTheThreshold) {
    TemporaryFolder folder;
    std::vector<std::string> told;
    meshalon_import::ImportOptions options;
    const auto progress = [&told](const std::string& what) { told.push_back(what); };

    EXPECT_TRUE(std::holds_alternative<meshalon_import::Imported>(
        meshalon_import::importIntoFolder(fixture("box.off"), folder / "out", options, {}, progress)
            .end));
    EXPECT_TRUE(told.empty());

    // The first from the reading child, the others from this process.
    options.progressAbove = 11;
    EXPECT_TRUE(std::holds_alternative<meshalon_import::Imported>(
        meshalon_import::importIntoFolder(fixture("box.off"), folder / "out", options, {}, progress)
            .end));
    EXPECT_EQ(told, (std::vector<std::string>{"read 12 triangles; merging", "centring and scaling",
                                              "writing " + (folder / "out")}));
}

} // namespace
