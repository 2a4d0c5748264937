/*
 * Turns vertices in place about a coordinate axis by the difference of the two angles, with one
 * template doing the arithmetic for whichever pair of coordinates the axis leaves free.
 */
#include "bench/support/ContiguousRotation.h"

#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;

template <typename U, typename W>
void turnPlane(std::vector<Vertex>& vertices, double c, double s, U u, W w) {
    for (Vertex& vertex : vertices) {
        // Both old values are read first, as the second assignment needs the first coordinate from
        // before the turn.
        const double oldU = vertex.*u;
        const double oldW = vertex.*w;
        vertex.*u = c * oldU - s * oldW;
        vertex.*w = c * oldW + s * oldU;
    }
}

} // namespace

void rotateContiguous(std::vector<Vertex>& vertices, Axis axis, int fromDegrees, int toDegrees) {
    if (vertices.empty())
        return;
    const double theta =
        (static_cast<double>(toDegrees) - static_cast<double>(fromDegrees)) * pi / 180;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    switch (axis) {
    case Axis::X:
        turnPlane(vertices, c, s, &Vertex::y, &Vertex::z);
        break;
    case Axis::Y:
        // z comes before x to keep the cyclic order: at 90 degrees, z = 1, x = 0 becomes z = 0, x
        // = 1.
        turnPlane(vertices, c, s, &Vertex::z, &Vertex::x);
        break;
    case Axis::Z:
        turnPlane(vertices, c, s, &Vertex::x, &Vertex::y);
        break;
    }
}
