// normalise: centring on the origin and scaling to height 1, and what it refuses.

#include "ImportError.h"
#include "Normalisation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using meshimport::BoundingBox;
using meshimport::ImportError;
using meshimport::normalise;
using meshimport::TriangleMesh;
using meshtext::Point;

// Makes a triangle of each three vertices in a row; one or two left over stay in the mesh without
// a triangle. Writing the condition as i + 2 < size avoids subtracting from an unsigned size,
// which would wrap round for an empty list.
TriangleMesh meshOf(const std::vector<Point>& vertices) {
    TriangleMesh mesh;
    mesh.vertices = vertices;
    for (std::uint32_t i = 0; i + 2 < vertices.size(); i += 3)
        mesh.triangles.push_back({i, i + 1, i + 2});
    return mesh;
}

struct ScaleCase {
    const char* name;
    std::vector<Point> vertices;
    // Only x and z are read from this box; the test checks y against exactly -0.5 and 0.5.
    BoundingBox expected; // after normalising
};

class Normalise : public testing::TestWithParam<ScaleCase> {};

TEST_P(Normalise, CentresTheBoxAndMakesTheHeightOne) {
    TriangleMesh mesh = meshOf(GetParam().vertices);
    // Taken first, because normalise changes the vertices in place. It returns the box from before
    // the change, which is what the first two checks compare.
    const BoundingBox before = meshimport::boundingBoxOf(mesh.vertices);

    const BoundingBox returned = normalise(mesh);
    const BoundingBox after = meshimport::boundingBoxOf(mesh.vertices);

    EXPECT_EQ(returned.min.y, before.min.y);
    EXPECT_EQ(returned.max.x, before.max.x);
    // The y extremes land on the exact values, not a rounding step away.
    EXPECT_EQ(after.min.y, -0.5);
    EXPECT_EQ(after.max.y, 0.5);
    const BoundingBox& expected = GetParam().expected;
    EXPECT_NEAR(after.min.x, expected.min.x, 1e-12);
    EXPECT_NEAR(after.max.x, expected.max.x, 1e-12);
    EXPECT_NEAR(after.min.z, expected.min.z, 1e-12);
    EXPECT_NEAR(after.max.z, expected.max.z, 1e-12);
}

// One factor, 1 / height, applies to all three axes, so proportions are kept. Box measures 2 by 4
// by 1, and dividing by 4 gives half extents of 0.25, 0.5 and 0.125. Tiny has a height of 1e-9,
// which turns its z extent of 4e-9 into -2 to 2. Such small heights are scaled like others, not
// taken for zero.
INSTANTIATE_TEST_SUITE_P(
    Boxes, Normalise,
    testing::Values(ScaleCase{"Box",
                              {{1, 2, 3}, {3, 6, 3}, {1, 6, 4}},
                              {{-0.25, -0.5, -0.125}, {0.25, 0.5, 0.125}}},
                    ScaleCase{"AlreadyNormal",
                              {{-0.5, -0.5, -0.25}, {0.5, 0.5, 0}, {0, 0.5, 0.25}},
                              {{-0.5, -0.5, -0.25}, {0.5, 0.5, 0.25}}},
                    // Heights whose quotients round in double: 0.7 - 0.1 is not 0.6.
                    ScaleCase{"AwkwardHeight",
                              {{0.3, 0.1, -7}, {0.9, 0.7, -7}, {0.3, 0.4, -6.4}},
                              {{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}}},
                    ScaleCase{"Tiny",
                              {{0, 0, 0}, {2e-9, 1e-9, 0}, {0, 1e-9, 4e-9}},
                              {{-1, -0.5, -2}, {1, 0.5, 2}}},
                    ScaleCase{"Huge",
                              {{-1e30, -2e30, 0}, {1e30, 2e30, 0}, {0, 0, 1e30}},
                              {{-0.25, -0.5, -0.125}, {0.25, 0.5, 0.125}}}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

struct RefusalCase {
    const char* name;
    std::vector<Point> vertices;
    const char* reason;
};

class NormaliseRefuses : public testing::TestWithParam<RefusalCase> {};

// A refused mesh must come back unchanged, so normalise has to find out that it cannot scale
// before it writes the first vertex.
TEST_P(NormaliseRefuses, WithAReasonAndTheMeshUntouched) {
    TriangleMesh mesh = meshOf(GetParam().vertices);
    const std::vector<Point> before = mesh.vertices;
    try {
        normalise(mesh);
        FAIL() << "no error";
    } catch (const ImportError& error) {
        EXPECT_NE(error.reason().find(GetParam().reason), std::string::npos) << error.reason();
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Compares bytes, not values: NaN is unequal to itself, so == would report an untouched
        // NaN coordinate as changed.
        EXPECT_EQ(std::memcmp(&mesh.vertices[i], &before[i], sizeof(Point)), 0) << "vertex " << i;
    }
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Finite in itself, but the extent from -largest to largest is twice as much and overflows to
// infinity. Checking each coordinate alone would not catch that.
constexpr double largest = std::numeric_limits<double>::max();

// Flat has no height to divide by. In TooFlatToScale all coordinates are finite and the height is
// not zero, but scaling 1e300 by 1 / 1e-300 would give 1e600, far beyond the range of a double.
// NotANumber also expects the message to quote the offending vertex.
INSTANTIATE_TEST_SUITE_P(
    Meshes, NormaliseRefuses,
    testing::Values(
        RefusalCase{"NotANumber",
                    {{0, 0, 0}, {1, 1, nan}, {0, 1, 0}},
                    "(1,1,nan), a coordinate that is not a finite number"},
        RefusalCase{"Infinite", {{0, 0, 0}, {1, inf, 0}, {0, 1, 0}}, "not a finite number"},
        RefusalCase{"MinusInfinite", {{-inf, 0, 0}, {1, 1, 0}, {0, 1, 0}}, "not a finite number"},
        RefusalCase{
            "Flat", {{0, 2, 0}, {1, 2, 0}, {0, 2, 1}}, "zero height (every vertex has y = 2)"},
        RefusalCase{"ExtentOverflows", {{0, -largest, 0}, {1, largest, 0}, {0, 0, 1}}, "too large"},
        RefusalCase{"TooFlatToScale", {{0, 0, 0}, {1e300, 1e-300, 0}, {0, 1e-300, 1}}, "too flat"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

} // namespace
