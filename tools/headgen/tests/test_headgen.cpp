// The generator's parts: stitching rows into strips and laying out the rows.

#include "tools/headgen/HeadShape.h"
#include "tools/headgen/RowLayout.h"
#include "tools/headgen/RowStrips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// The rows hold indices into xOf and yOf, not coordinates.
struct Strip {
    std::vector<std::uint32_t> upper; // left to right
    std::vector<std::uint32_t> lower;
    std::vector<double> xOf;
    std::vector<double> yOf;
};

// Two rows of evenly spread points, the upper at y = 1, the lower at y = 0; indices run along
// the upper row, then along the lower.
Strip evenStrip(std::size_t upperWidth, std::size_t lowerWidth, double upperHalf = 1.0) {
    Strip strip;
    const auto addRow = [&](std::vector<std::uint32_t>& row, std::size_t width, double half,
                            double y) {
        for (std::size_t j = 0; j < width; ++j) {
            row.push_back(static_cast<std::uint32_t>(strip.xOf.size()));
            // A row of one point sits at x = 0, since the formula would divide by zero. Width 5
            // and half 1.2 give -1.2, -0.6, 0, 0.6, 1.2.
            strip.xOf.push_back(width == 1 ? 0.0 : -half + 2.0 * half * j / (width - 1.0));
            strip.yOf.push_back(y);
        }
    };
    addRow(strip.upper, upperWidth, upperHalf, 1.0);
    addRow(strip.lower, lowerWidth, 1.0, 0.0);
    return strip;
}

// Positive when a, b, c run counter-clockwise with y upwards: (0,0), (1,0), (0,1) give 0.5, and
// swapping two corners gives -0.5.
double signedArea(const Strip& s, const meshtext::Triangle& t) {
    const auto x = [&](std::uint32_t i) { return s.xOf[i]; };
    const auto y = [&](std::uint32_t i) { return s.yOf[i]; };
    return 0.5 * ((x(t.b) - x(t.a)) * (y(t.c) - y(t.a)) - (x(t.c) - x(t.a)) * (y(t.b) - y(t.a)));
}

class StitchRows : public testing::TestWithParam<std::pair<std::size_t, std::size_t>> {};

TEST_P(StitchRows, CoversTheStripWithCounterClockwiseTriangles) {
    const auto [a, b] = GetParam();
    const Strip strip = evenStrip(a, b);
    const auto triangles = headgen::stitchRows({strip.upper, strip.lower}, strip.xOf);
    ASSERT_EQ(triangles.size(), a + b - 2);
    double area = 0.0;
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    std::vector<int> uses(a + b, 0);
    for (const meshtext::Triangle& t : triangles) {
        // Each area must be positive, so that an overlap cannot cancel against a flipped triangle
        // in the sum.
        EXPECT_GT(signedArea(strip, t), 0.0) << t.a << "," << t.b << "," << t.c;
        EXPECT_LT(t.a, std::min(t.b, t.c)) << "not written from its smallest corner";
        area += signedArea(strip, t);
        for (auto [p, q] : {std::pair{t.a, t.b}, std::pair{t.b, t.c}, std::pair{t.c, t.a}})
            ++edges[{p, q}];
        ++uses[t.a], ++uses[t.b], ++uses[t.c];
    }
    // Exactly the trapezoid between the rows, no overlap, no gap.
    EXPECT_NEAR(area, 2.0, 1e-12);
    // Keys are directed, so neighbours store their shared edge in opposite directions; a count of
    // 2 would mean two triangles on the same side of one edge.
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1);
        EXPECT_LE(edges.count({edge.second, edge.first}), 1u);
    }
    EXPECT_EQ(std::count(uses.begin(), uses.end(), 0), 0);
}

// Covers equal widths and a wider row on either side. 2 and 2 is the smallest case, with two
// triangles; 40 and 21 gives 59.
INSTANTIATE_TEST_SUITE_P(Widths, StitchRows,
                         testing::Values(std::pair{2u, 2u}, std::pair{2u, 7u}, std::pair{7u, 2u},
                                         std::pair{5u, 5u}, std::pair{3u, 11u},
                                         std::pair{40u, 21u}));

TEST(StitchRowsCrown, StartsWithTheCapTriangleWhenTheTopPairIsListedRightFirst) {
    // Upper row: vertex 1 on the left, vertex 0 on the right; lower row 2, 3 wider.
    const std::vector<double> xOf{0.01, -0.01, -0.02, 0.02};
    // The upper row's next x, 0.01, comes before the lower row's 0.02, so the first triangle is
    // 1,2,0, rotated to 0,1,2. The upper row is then used up, and the second takes 0,2,3.
    const auto triangles = headgen::stitchRows({{1, 0}, {2, 3}}, xOf);
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_EQ(meshtext::triangleLine(triangles[0]), "0,1,2");
    EXPECT_EQ(meshtext::triangleLine(triangles[1]), "0,2,3");
}

TEST(StitchRowsEnd, FinishesOnTheUpperRowWhenItReachesFurtherRight) {
    // Upper x are -1.2, -0.6, 0, 0.6, 1.2 and lower about -1, -0.33, 0.33, 1. The lower row ends
    // first, as 1 comes before 1.2, leaving one upper step for the last triangle.
    const Strip strip = evenStrip(5, 4, 1.2);
    const auto triangles = headgen::stitchRows({strip.upper, strip.lower}, strip.xOf);
    // The upper row's last two vertices with the lower row's last: 3, 8, 4.
    EXPECT_EQ(meshtext::triangleLine(triangles.back()), "3,8,4");
}

TEST(LayOutRows, GivesTheWantedRowsAndCounts) {
    const headgen::RowCounts counts;
    const auto rows = headgen::layOutRows(headgen::HeadShape(), counts);
    ASSERT_EQ(rows.size(), counts.rows);
    std::size_t total = 0;
    for (const headgen::Row& row : rows)
        total += row.xs.size();
    EXPECT_EQ(total, counts.vertices);
    EXPECT_EQ(rows[0].xs.size(), counts.crownWidth);
    EXPECT_EQ(rows[1].xs.size(), counts.crownWidth);
    EXPECT_EQ(rows.back().xs.size(), counts.lastWidth);
    EXPECT_EQ(rows.back().y, headgen::HeadShape::bottom);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& xs = rows[r].xs;
        if (r > 0) {
            EXPECT_LT(rows[r].y, rows[r - 1].y) << "row " << r;
        }
        // Sorted and without equal neighbours means strictly rising, so no two points of a row
        // coincide.
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << "row " << r;
        EXPECT_EQ(std::adjacent_find(xs.begin(), xs.end()), xs.end()) << "row " << r;
        // Compared without tolerance; in a row of odd width the middle point meets its own
        // negative, so it must be 0.
        for (std::size_t j = 0; j < xs.size(); ++j)
            ASSERT_EQ(xs[j], -xs[xs.size() - 1 - j]) << "row " << r << " not mirrored";
    }
}

TEST(HeadShapeTest, IsMirrorSymmetricAndInsideItsOutline) {
    const headgen::HeadShape shape;
    for (double y = headgen::HeadShape::bottom; y < headgen::HeadShape::top; y += 0.01) {
        const double half = shape.halfWidth(y);
        ASSERT_GT(half, 0.0) << "y " << y;
        // Steps of 0.125 are exact in binary, so u reaches 1.0 and the outline itself is tested.
        // -u * half is the exact negative of u * half, which lets the depths be compared for
        // equality.
        for (double u = 0.0; u <= 1.0; u += 0.125)
            ASSERT_EQ(shape.depth(u * half, y), shape.depth(-u * half, y)) << "y " << y;
    }
}

} // namespace
