/*
 * Turns a top-down list of rows into one triangle list by zipping each neighbouring pair with a
 * cursor in each row, then rotating each triangle, which keeps its winding, to start at its
 * smallest index.
 */
#include "tools/headgen/RowStrips.h"

#include <algorithm>

namespace headgen {

namespace {

// Same triangle, same winding, starting from its smallest corner.
meshtext::Triangle fromSmallest(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

void stitchStrip(const std::vector<std::uint32_t>& upper, const std::vector<std::uint32_t>& lower,
                 const std::vector<double>& xOf, std::vector<meshtext::Triangle>& out) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i + 1 < upper.size() || j + 1 < lower.size()) {
        const bool upperDone = i + 1 == upper.size();
        const bool lowerDone = j + 1 == lower.size();
        // lowerDone and upperDone are tested before the x values, so that neither row is read past
        // its end. On equal x the upper row moves.
        const bool advanceUpper =
            lowerDone || (!upperDone && xOf[upper[i + 1]] <= xOf[lower[j + 1]]);
        if (advanceUpper) {
            out.push_back(fromSmallest(upper[i], lower[j], upper[i + 1]));
            ++i;
        } else {
            out.push_back(fromSmallest(upper[i], lower[j], lower[j + 1]));
            ++j;
        }
    }
}

} // namespace

std::vector<meshtext::Triangle> stitchRows(const std::vector<std::vector<std::uint32_t>>& rows,
                                           const std::vector<double>& xOf) {
    std::vector<meshtext::Triangle> triangles;
    // Written as r + 1 because rows.size() - 1 would wrap round for an empty list.
    for (std::size_t r = 0; r + 1 < rows.size(); ++r)
        stitchStrip(rows[r], rows[r + 1], xOf, triangles);
    return triangles;
}

} // namespace headgen
