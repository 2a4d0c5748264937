#pragma once

// Turning and fitting the finished surface: a tilt about the x axis, then a per-axis map that
// centres the bounding box on the origin and gives it the wanted half-sizes.

#include "tools/meshtext/MeshText.h"

#include <vector>

namespace headgen {

// Turns the points about the x axis so that the top moves away from the viewer (-z).
void tiltBack(std::vector<meshtext::Point>& points, double degrees);

struct AxisMap {
    double centre = 0.0;
    double scale = 1.0;

    double apply(double v) const { return (v - centre) * scale; }
    double unapply(double v) const { return v / scale + centre; }
};

struct BoxMap {
    AxisMap x, y, z;
};

struct HalfSizes {
    double x, y, z;
};

BoxMap boxMapFor(const std::vector<meshtext::Point>& points, HalfSizes box);
void applyBoxMap(std::vector<meshtext::Point>& points, const BoxMap& map);

} // namespace headgen
