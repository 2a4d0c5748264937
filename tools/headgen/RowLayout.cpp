#include "tools/headgen/RowLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace headgen {

namespace {

constexpr double pi = 3.141592653589793;
constexpr std::size_t profileSteps = 3000; // fine steps down the head for the row spacing
constexpr std::size_t arcSteps = 2000;     // fine steps across half a row
constexpr std::size_t capRows = 12;        // rows that close in on the crown like a polar cap
constexpr double maxSlope = 2.5;     // steeper than this counts as this (the outline is vertical)
constexpr double contrast = 2.0;     // how much faster than the slope the points crowd
constexpr double bendWeight = 0.004; // how much bends (lids, lips, nostrils) crowd the points
constexpr double bendRadius = 0.004; // bends are measured over about a point spacing

// The value at which an increasing table reaches target, interpolated linearly.
double invert(const std::vector<double>& table, const std::vector<double>& values, double target) {
    const auto upper = std::lower_bound(table.begin(), table.end(), target);
    if (upper == table.begin())
        return values.front();
    if (upper == table.end())
        return values.back();
    const std::size_t i = static_cast<std::size_t>(upper - table.begin());
    const double t = (target - table[i - 1]) / (table[i] - table[i - 1]);
    return values[i - 1] + t * (values[i] - values[i - 1]);
}

// Wanted points per unit of front-view area at (x, y): more where the surface turns away from
// the viewer and where it bends, so that the front view draws the shape as shading would.
double pointDensity(const HeadShape& shape, double x, double y) {
    constexpr double h = 1e-5;
    const double zx = (shape.depth(x + h, y) - shape.depth(x - h, y)) / (2.0 * h);
    const double zy = (shape.depth(x, y + h) - shape.depth(x, y - h)) / (2.0 * h);
    const double slope2 = std::min(zx * zx + zy * zy, maxSlope * maxSlope);
    constexpr double r = bendRadius;
    const double bend =
        std::abs(shape.depth(x + r, y) + shape.depth(x - r, y) + shape.depth(x, y + r) +
                 shape.depth(x, y - r) - 4.0 * shape.depth(x, y)) /
        (r * r);
    return std::pow(1.0 + slope2, 0.5 * contrast) * (1.0 + std::min(bendWeight * bend, 3.0));
}

// Rows per unit of height at y: the square root of the densest spot of the face part of the
// row, so that rows close up around brows, eyes, nose, lips and chin.
double rowDensity(const HeadShape& shape, double y) {
    constexpr int samples = 40;
    const double half = 0.75 * shape.halfWidth(y);
    double densest = 1.0;
    double sum = 0.0;
    for (int i = 0; i < samples; ++i) {
        const double density = pointDensity(shape, half * (i + 0.5) / samples, y);
        densest = std::max(densest, density);
        sum += density;
    }
    return std::sqrt(0.5 * (densest + sum / samples));
}

// Heights of the rows: equal steps of the row density, except for the cap around the crown,
// whose rows close in quadratically so that their widths grow steadily from the top.
std::vector<double> rowHeights(const HeadShape& shape, std::size_t rowCount) {
    std::vector<double> ys(profileSteps + 1);
    std::vector<double> steps(profileSteps + 1, 0.0);
    const double step = (HeadShape::top - HeadShape::bottom) / profileSteps;
    for (std::size_t i = 0; i <= profileSteps; ++i)
        ys[i] = HeadShape::top - step * static_cast<double>(i);
    for (std::size_t i = 1; i <= profileSteps; ++i)
        steps[i] = steps[i - 1] + step * rowDensity(shape, ys[i] + 0.5 * step);

    const double spacing = steps.back() / static_cast<double>(rowCount - 1);
    std::vector<double> heights(rowCount);
    for (std::size_t row = 0; row < rowCount; ++row)
        heights[row] = invert(steps, ys, spacing * static_cast<double>(row));
    const double capDepth = HeadShape::top - heights[capRows];
    for (std::size_t row = 0; row < capRows; ++row) {
        const double t = (static_cast<double>(row) + 1.0) / (capRows + 1.0);
        heights[row] = HeadShape::top - capDepth * t * t;
    }
    heights.back() = HeadShape::bottom;
    return heights;
}

// Half a row from the middle line out to the right edge, as fine samples of the running
// count of wanted points.
struct HalfRow {
    std::vector<double> xs;
    std::vector<double> counts; // from x = 0, increasing

    double total() const { return counts.back(); }
};

HalfRow halfRow(const HeadShape& shape, double y) {
    const double half = shape.halfWidth(y);
    HalfRow row;
    row.xs.resize(arcSteps + 1);
    row.counts.assign(arcSteps + 1, 0.0);
    double previous = 0.0;
    for (std::size_t i = 0; i <= arcSteps; ++i) {
        // Finer towards the edge, where the surface turns away steeply.
        const double x = half * std::sin(0.5 * pi * static_cast<double>(i) / arcSteps);
        const double density = pointDensity(shape, x, y);
        row.xs[i] = x;
        if (i > 0)
            row.counts[i] = row.counts[i - 1] + 0.5 * (density + previous) * (x - row.xs[i - 1]);
        previous = density;
    }
    row.xs.back() = half;
    return row;
}

// Vertex counts per row: fixed at the crown and the bottom, the rest in proportion to the wanted
// points of the band each row stands for, summing to the wanted total.
std::vector<std::size_t> rowWidths(const std::vector<HalfRow>& rows,
                                   const std::vector<double>& heights, const RowCounts& counts) {
    const std::size_t n = rows.size();
    std::vector<std::size_t> widths(n, 0);
    widths[0] = widths[1] = counts.crownWidth;
    widths[n - 1] = counts.lastWidth;
    const std::size_t fixed = 2 * counts.crownWidth + counts.lastWidth;
    const std::size_t gaps = counts.vertices - fixed - (n - 3); // a row of w vertices has w - 1

    std::vector<double> wanted(n, 0.0);
    double total = 0.0;
    for (std::size_t r = 2; r + 1 < n; ++r) {
        const double band = 0.5 * (heights[r - 1] - heights[r + 1]);
        wanted[r] = 2.0 * rows[r].total() * band;
        total += wanted[r];
    }
    // Largest remainders, ties to the upper row, so the sum is exact and the result fixed.
    std::vector<double> remainders(n, -1.0);
    std::size_t given = 0;
    for (std::size_t r = 2; r + 1 < n; ++r) {
        const double share = static_cast<double>(gaps) * wanted[r] / total;
        const double whole = std::floor(share);
        widths[r] = 1 + static_cast<std::size_t>(whole);
        remainders[r] = share - whole;
        given += static_cast<std::size_t>(whole);
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    for (std::size_t k = 0; given < gaps; ++k, ++given)
        ++widths[order[k]];
    return widths;
}

// Vertices at equal steps of the wanted-point count, computed for the right half and mirrored.
// Staggered rows shift their inner vertices by half a step, so that points of neighbouring rows
// do not line up into columns and the triangles come out nearly equilateral.
std::vector<double> spreadAcross(const HalfRow& row, std::size_t width, bool staggered) {
    std::vector<double> xs(width);
    const bool shift = staggered && width >= 3;
    const double gap = 2.0 * row.total() / static_cast<double>(shift ? width - 2 : width - 1);
    for (std::size_t j = 0; j < width; ++j) {
        const std::size_t mirror = width - 1 - j;
        if (mirror < j) {
            xs[j] = -xs[mirror];
            continue;
        }
        const double steps = static_cast<double>(j) - (shift && j > 0 ? 0.5 : 0.0);
        xs[j] = -invert(row.counts, row.xs, row.total() - gap * steps);
    }
    if (width % 2 == 1)
        xs[width / 2] = 0.0;
    return xs;
}

} // namespace

std::vector<Row> layOutRows(const HeadShape& shape, const RowCounts& counts) {
    if (counts.rows <= capRows + 1)
        throw std::invalid_argument("a head needs more rows than its crown cap");
    const std::vector<double> heights = rowHeights(shape, counts.rows);
    std::vector<HalfRow> halves;
    halves.reserve(counts.rows);
    for (double y : heights)
        halves.push_back(halfRow(shape, y));
    const std::vector<std::size_t> widths = rowWidths(halves, heights, counts);

    std::vector<Row> rows(counts.rows);
    for (std::size_t r = 0; r < counts.rows; ++r) {
        rows[r].y = heights[r];
        rows[r].xs = spreadAcross(halves[r], widths[r], r % 2 == 1);
    }
    return rows;
}

} // namespace headgen
