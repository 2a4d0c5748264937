/*
 * Tilts points about the x axis and scales each axis on its own to fill a box. The tilt has to
 * come before boxMapFor, since turning the points changes their bounds.
 */
#include "tools/headgen/BoxFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace headgen {

namespace {

constexpr double pi = 3.141592653589793;

// Needs high above low. From 1 to 5 with half 0.5 the centre is 3 and the scale 0.25, so 5 maps to
// 0.5.
AxisMap axisMap(double low, double high, double half) {
    return {0.5 * (low + high), half / (0.5 * (high - low))};
}

} // namespace

void tiltBack(std::vector<meshtext::Point>& points, double degrees) {
    const double c = std::cos(degrees * pi / 180.0);
    const double s = std::sin(degrees * pi / 180.0);
    for (meshtext::Point& p : points) {
        // Both results use the old y and z, so neither may be stored before the other is computed.
        const double y = p.y * c + p.z * s;
        const double z = p.z * c - p.y * s;
        p.y = y;
        p.z = z;
    }
}

BoxMap boxMapFor(const std::vector<meshtext::Point>& points, HalfSizes box) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    meshtext::Point low{inf, inf, inf};
    meshtext::Point high{-inf, -inf, -inf};
    for (const meshtext::Point& p : points) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    return {axisMap(low.x, high.x, box.x), axisMap(low.y, high.y, box.y),
            axisMap(low.z, high.z, box.z)};
}

void applyBoxMap(std::vector<meshtext::Point>& points, const BoxMap& map) {
    for (meshtext::Point& p : points)
        p = {map.x.apply(p.x), map.y.apply(p.y), map.z.apply(p.z)};
}

} // namespace headgen
