// normalise: centring on the origin and scaling by each fit, and what it refuses.

#include "tools/import/Fit.h"
#include "tools/import/ImportTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using meshalon_import::BoundingBox;
using meshalon_import::Fit;
using meshalon_import::ImportError;
using meshalon_import::normalise;
using meshalon_import::TriangleMesh;
using meshtext::Point;

// Runs normalise on small meshes and checks its two outcomes: a mesh moved and scaled in place, or
// an ImportError that leaves the vertices as they were. The cases are tables of vertices fed to
// parameterised tests; meshOf makes a mesh of each list, and the result is measured afresh with
// boundingBoxOf or farthest. Limits the fit must keep are compared exactly, since one rounding
// step past 0.5 already counts as a failure, while other positions get a small tolerance. A
// separate test reads the names of the fits back into their values.
TriangleMesh meshOf(const std::vector<Point>& vertices) {
    TriangleMesh mesh;
    mesh.vertices = vertices;
    // Each run of three vertices makes one triangle. Testing i + 2 against the size keeps the last
    // index in range and, unlike size() - 2, cannot wrap on an empty list. One or two vertices
    // left over stay in the mesh without a triangle.
    for (std::uint32_t i = 0; i + 2 < vertices.size(); i += 3)
        mesh.triangles.push_back({i, i + 1, i + 2});
    return mesh;
}

// The eight corners of a box and the first again: nine vertices, three triangles for meshOf.
std::vector<Point> cornersOf(const Point& min, const Point& max) {
    std::vector<Point> corners;
    // Bits 1, 2 and 4 of i pick the far side in x, y and z: i = 5 gives max.x, min.y, max.z. At i
    // = 8 none of the three is set, so the min corner comes again and the count is a multiple of
    // three.
    for (int i = 0; i < 9; ++i)
        corners.push_back({i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z});
    return corners;
}

// Measured from the origin, so this is the radius of the model's own sphere only once the mesh is
// centred. An empty list gives 0.
double farthest(const std::vector<Point>& vertices) {
    double distance = 0;
    for (const Point& p : vertices)
        distance = std::max(distance, std::hypot(p.x, p.y, p.z));
    return distance;
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct FitCase {
    const char* name;
    Fit fit;
    std::vector<Point> vertices;
    BoundingBox expected;  // after normalising
    // Searched letter by letter, so "xy" asks for both. Only x and y are looked for; an axis left
    // out is held to the tolerance around expected instead.
    const char* exactAxes; // whose extremes land on -0.5 and 0.5 exactly
};

class Normalise : public testing::TestWithParam<FitCase> {};

TEST_P(Normalise, CentresTheBoxAndScalesItByTheFit) {
    TriangleMesh mesh = meshOf(GetParam().vertices);
    // Taken before the call, because normalise overwrites the vertices.
    const BoundingBox before = meshalon_import::boundingBoxOf(mesh.vertices);

    const BoundingBox returned = normalise(mesh, GetParam().fit);
    const BoundingBox after = meshalon_import::boundingBoxOf(mesh.vertices);

    // The box handed back is the one the model had in its own units, not the scaled one: in the
    // case Box, min.y is 2 here and -0.5 in after.
    EXPECT_EQ(returned.min.y, before.min.y);
    EXPECT_EQ(returned.max.x, before.max.x);
    // Exactly centred, whatever the rounding.
    EXPECT_EQ(after.min.x, -after.max.x);
    // This holds for a side without extent too: in NoHeight both ends are at zero, and 0 and -0
    // compare equal.
    EXPECT_EQ(after.min.y, -after.max.y);
    EXPECT_EQ(after.min.z, -after.max.z);
    const std::string exact = GetParam().exactAxes;
    if (exact.find('x') != std::string::npos) {
        EXPECT_EQ(after.max.x, 0.5);
    }
    if (exact.find('y') != std::string::npos) {
        EXPECT_EQ(after.max.y, 0.5);
    }
    // The view shows x and y from -0.5 to 0.5: the fit that promises it keeps it.
    if (GetParam().fit == Fit::view) {
        // No tolerance here. As the box is exactly centred, a bound on the maximum bounds the
        // minimum as well.
        EXPECT_LE(after.max.x, 0.5);
        EXPECT_LE(after.max.y, 0.5);
    }
    if (GetParam().fit == Fit::sphere) {
        EXPECT_LE(farthest(mesh.vertices), 0.5);
        // Staying inside may cost only a few rounding steps: doubles just below 0.5 are about
        // 5.6e-17 apart, so 1e-15 allows some 18 of them.
        EXPECT_GE(farthest(mesh.vertices), 0.5 - 1e-15);
    }
    const BoundingBox& expected = GetParam().expected;
    // Sizes such as 1/3 have no exact double, so these positions are compared with a tolerance.
    EXPECT_NEAR(after.min.x, expected.min.x, 1e-12);
    EXPECT_NEAR(after.max.x, expected.max.x, 1e-12);
    EXPECT_NEAR(after.min.y, expected.min.y, 1e-12);
    EXPECT_NEAR(after.max.y, expected.max.y, 1e-12);
    EXPECT_NEAR(after.min.z, expected.min.z, 1e-12);
    EXPECT_NEAR(after.max.z, expected.max.z, 1e-12);
}

// 1/sqrt(4.5)/2 and 2/sqrt(4.5)/2: a box 4 x 1 x 1 in its sphere.
constexpr double sphereShort = 0.11785113019775792;
// From the centre a corner is 2, 0.5 and 0.5 away, so its distance is sqrt(4.5), about 2.1213.
// Bringing that to 0.5 scales by about 0.2357, which turns 2 into 0.4714 and 0.5 into 0.1179.
constexpr double sphereLong = 0.47140452079103168;

// Each expected box is the source extent times one scale, halved to either side. Box is 2 x 4 x 1,
// so by height the scale is 1/4 and the sides end at 0.25, 0.5 and 0.125. WideCutByHeight and Wide
// share one box to set the fits apart: height 1 leaves x at 2, while width 4 brings it to 0.5. In
// DiamondInItsSphere the farthest vertex is 1 from the centre but a box corner is 1.5, so
// measuring by the corner would make the model too small.
INSTANTIATE_TEST_SUITE_P(
    Boxes, Normalise,
    testing::Values(
        // By height, as the built-in head.
        FitCase{"Box",
                Fit::height,
                {{1, 2, 3}, {3, 6, 3}, {1, 6, 4}},
                {{-0.25, -0.5, -0.125}, {0.25, 0.5, 0.125}},
                "y"},
        FitCase{"AlreadyNormal",
                Fit::height,
                {{-0.5, -0.5, -0.25}, {0.5, 0.5, 0}, {0, 0.5, 0.25}},
                {{-0.5, -0.5, -0.25}, {0.5, 0.5, 0.25}},
                "xy"},
        // Heights whose quotients round in double: 0.7 - 0.1 is not 0.6.
        FitCase{"AwkwardHeight",
                Fit::height,
                {{0.3, 0.1, -7}, {0.9, 0.7, -7}, {0.3, 0.4, -6.4}},
                {{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}},
                "y"},
        FitCase{"Tiny",
                Fit::height,
                {{0, 0, 0}, {2e-9, 1e-9, 0}, {0, 1e-9, 4e-9}},
                {{-1, -0.5, -2}, {1, 0.5, 2}},
                "y"},
        FitCase{"Huge",
                Fit::height,
                {{-1e30, -2e30, 0}, {1e30, 2e30, 0}, {0, 0, 1e30}},
                {{-0.25, -0.5, -0.125}, {0.25, 0.5, 0.125}},
                "y"},
        FitCase{"WideCutByHeight",
                Fit::height,
                cornersOf({0, 0, 0}, {4, 1, 1}),
                {{-2, -0.5, -0.5}, {2, 0.5, 0.5}},
                "y"},
        // By the larger of width and height: what is seen first is all in the view.
        FitCase{"Wide",
                Fit::view,
                cornersOf({0, 0, 0}, {4, 1, 1}),
                {{-0.5, -0.125, -0.125}, {0.5, 0.125, 0.125}},
                "x"},
        FitCase{"Tall",
                Fit::view,
                cornersOf({0, 0, 0}, {1, 4, 1}),
                {{-0.125, -0.5, -0.125}, {0.125, 0.5, 0.125}},
                "y"},
        FitCase{"Square",
                Fit::view,
                cornersOf({-3, 5, 0}, {-1, 7, 1}),
                {{-0.5, -0.5, -0.25}, {0.5, 0.5, 0.25}},
                "xy"},
        // Depth is not seen at first: it may go past 0.5.
        FitCase{"Deep",
                Fit::view,
                cornersOf({0, 0, 0}, {1, 1, 4}),
                {{-0.5, -0.5, -2}, {0.5, 0.5, 2}},
                "xy"},
        FitCase{"NoHeight",
                Fit::view,
                {{0, 3, 0}, {2, 3, 0}, {0, 3, 1}},
                {{-0.5, 0, -0.25}, {0.5, 0, 0.25}},
                "x"},
        FitCase{"AwkwardWidth",
                Fit::view,
                {{0.1, 0.3, -7}, {0.7, 0.3, -7}, {0.1, 0.5, -6.4}},
                {{-0.5, -1 / 6.0, -0.5}, {0.5, 1 / 6.0, 0.5}},
                "x"},
        FitCase{"FarFromTheOrigin",
                Fit::view,
                cornersOf({1e6 + 100, -1e6 - 50, 7}, {1e6 + 103, -1e6 - 48, 8}),
                {{-0.5, -1 / 3.0, -1 / 6.0}, {0.5, 1 / 3.0, 1 / 6.0}},
                "x"},
        // By the farthest vertex: no turn takes any of it out of the view.
        FitCase{"WideInItsSphere",
                Fit::sphere,
                cornersOf({0, 0, 0}, {4, 1, 1}),
                {{-sphereLong, -sphereShort, -sphereShort}, {sphereLong, sphereShort, sphereShort}},
                ""},
        FitCase{"DeepInItsSphere",
                Fit::sphere,
                cornersOf({10, 10, 10}, {11, 11, 14}),
                {{-sphereShort, -sphereShort, -sphereLong}, {sphereShort, sphereShort, sphereLong}},
                ""},
        // 3-4-5: the corners of a 6 x 8 sheet are 5 from its centre.
        FitCase{"FlatInItsSphere",
                Fit::sphere,
                {{-3, -4, 2}, {3, 4, 2}, {3, -4, 2}},
                {{-0.3, -0.4, 0}, {0.3, 0.4, 0}},
                ""},
        // The farthest vertex need not be a corner of the box.
        FitCase{"DiamondInItsSphere",
                Fit::sphere,
                {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 0.5}, {0, 0, -0.5}},
                {{-0.5, -0.5, -0.25}, {0.5, 0.5, 0.25}},
                "xy"}),
    [](const testing::TestParamInfo<FitCase>& info) { return info.param.name; });

// Triangles of float coordinates, found by trying random ones, that one step larger a size
// still leaves a rounding step past 0.5: only the second step brings them inside.
const std::vector<std::vector<Point>> needingTwoSteps = {
    {{630.7266845703125, -664.9884033203125, -128.9970703125},
     {-527.24871826171875, 99.4439697265625, 164.589599609375},
     {-396.8245849609375, 763.841796875, -52.89447021484375}},
    {{-109.78936767578125, -509.572998046875, 539.7554931640625},
     {226.8743896484375, 770.8280029296875, -586.390625},
     {8.83648681640625, -483.33135986328125, 336.096435546875}},
};

// Awkward sizes, where the scaled distance of the farthest vertex rounds: never past 0.5.
TEST(NormaliseSphere, NeverPutsAVertexPastHalf) {
    // Starts at 1 because i is a divisor. The small term moves a off plain tenths (0.101 for i =
    // 1), and the box changes shape along the way, from mostly deep to wide.
    for (int i = 1; i <= 200; ++i) {
        const double a = 0.1 * i + 1e-3 / i;
        TriangleMesh mesh = meshOf(cornersOf({-a / 3, 0.7, -a}, {a, a + 0.7, 1.0 / i}));
        normalise(mesh, Fit::sphere);
        // A failure here ends the test at the first bad size and prints it; the triangles below
        // use EXPECT, so both are reported.
        ASSERT_LE(farthest(mesh.vertices), 0.5) << a;
        ASSERT_GE(farthest(mesh.vertices), 0.5 - 1e-15) << a;
    }
    for (std::size_t i = 0; i < needingTwoSteps.size(); ++i) {
        TriangleMesh mesh = meshOf(needingTwoSteps[i]);
        normalise(mesh, Fit::sphere);
        EXPECT_LE(farthest(mesh.vertices), 0.5) << "triangle " << i;
        EXPECT_GE(farthest(mesh.vertices), 0.5 - 1e-15) << "triangle " << i;
    }
}

TEST(FitNames, AreTheThreeFitsInLowerCaseAndReadInAnyCase) {
    // Reading back what nameOf gives must return the same fit. The list is written by hand, so a
    // new fit has to be added here to be covered.
    for (const Fit fit : {Fit::view, Fit::sphere, Fit::height})
        EXPECT_EQ(meshalon_import::fitNamed(meshalon_import::nameOf(fit)), fit);
    EXPECT_EQ(std::string(meshalon_import::nameOf(Fit::view)), "view");
    EXPECT_EQ(meshalon_import::fitNamed("View"), Fit::view);
    EXPECT_EQ(meshalon_import::fitNamed("SPHERE"), Fit::sphere);
    // The whole name has to match: a known name with a letter more is unknown, and the answer is
    // nullopt, not an exception.
    EXPECT_EQ(meshalon_import::fitNamed("heights"), std::nullopt);
    EXPECT_EQ(meshalon_import::fitNamed("box"), std::nullopt);
    EXPECT_EQ(meshalon_import::fitNamed(""), std::nullopt);
}

struct RefusalCase {
    const char* name;
    std::vector<Point> vertices;
    // Looked for anywhere within the error's reason, so a row may give just the part that tells
    // its refusal from the others.
    const char* reason;
    // Rows that name no fit are tried with view.
    Fit fit = Fit::view;
};

class NormaliseRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(NormaliseRefuses, WithAReasonAndTheMeshUntouched) {
    TriangleMesh mesh = meshOf(GetParam().vertices);
    const std::vector<Point> before = mesh.vertices;
    try {
        normalise(mesh, GetParam().fit);
        // FAIL leaves the test at once, so the vertices are compared only after a refusal.
        FAIL() << "no error";
    } catch (const ImportError& error) {
        EXPECT_NE(error.reason().find(GetParam().reason), std::string::npos) << error.reason();
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Bytes are compared, not values: NaN differs from itself, so the untouched vertex of
        // NotANumber would fail an ordinary comparison, and a 0 turned into -0 would pass one.
        EXPECT_EQ(std::memcmp(&mesh.vertices[i], &before[i], sizeof(Point)), 0) << "vertex " << i;
    }
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Finite itself, so it gets past the check for finite coordinates; the distance from -largest to
// largest is what overflows.
constexpr double largest = std::numeric_limits<double>::max();

// What is refused depends on the fit: Flat has width, so only height has nothing to divide by, and
// LineAlongZ fails by view although it is 5 deep. In RadiusOverflows each side is still finite,
// but the diagonal is about 1.41 times largest. TooFlatToScale would need a width of 1e300 /
// 1e-300, far beyond the range of double, and TooDeepToScale the same in depth.
INSTANTIATE_TEST_SUITE_P(
    Meshes, NormaliseRefuses,
    testing::Values(
        RefusalCase{"NotANumber",
                    {{0, 0, 0}, {1, 1, nan}, {0, 1, 0}},
                    "(1,1,nan), a coordinate that is not a finite number"},
        RefusalCase{"Infinite", {{0, 0, 0}, {1, inf, 0}, {0, 1, 0}}, "not a finite number"},
        RefusalCase{"MinusInfinite", {{-inf, 0, 0}, {1, 1, 0}, {0, 1, 0}}, "not a finite number"},
        RefusalCase{"Flat",
                    {{0, 2, 0}, {1, 2, 0}, {0, 2, 1}},
                    "zero height (every vertex has y = 2)",
                    Fit::height},
        RefusalCase{"LineAlongZ",
                    {{1, 2, 0}, {1, 2, 3}, {1, 2, 5}},
                    "zero width and height (every vertex has x = 1 and y = 2)"},
        RefusalCase{"OnePoint",
                    {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
                    "has every vertex at (1,2,3)",
                    Fit::sphere},
        RefusalCase{"ExtentOverflows", {{0, -largest, 0}, {1, largest, 0}, {0, 0, 1}}, "too large"},
        RefusalCase{"RadiusOverflows",
                    {{-largest / 2, -largest / 2, 0}, {largest / 2, largest / 2, 0}, {0, 0, 1}},
                    "too large",
                    Fit::sphere},
        RefusalCase{"TooFlatToScale",
                    {{0, 0, 0}, {1e300, 1e-300, 0}, {0, 1e-300, 1}},
                    "too flat",
                    Fit::height},
        RefusalCase{"TooDeepToScale", {{0, 0, 0}, {1e-300, 1e-300, 0}, {0, 0, 1e300}}, "too flat"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

} // namespace
