#include "mesh/Rotation.h"

#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;

// Replaces (u, w) by (c·u − s·w, c·w + s·u) from the old values.
template <typename U, typename W>
void turnPlane(const std::vector<Vertex*>& vertices, double c, double s, U u, W w) {
    for (Vertex* vertex : vertices) {
        const double oldU = vertex->*u;
        const double oldW = vertex->*w;
        vertex->*u = c * oldU - s * oldW;
        vertex->*w = c * oldW + s * oldU;
    }
}

} // namespace

void rotateVertices(const std::vector<Vertex*>& vertices, Axis axis, int fromDegrees,
                    int toDegrees) {
    if (vertices.empty())
        return;
    const double delta = static_cast<double>(toDegrees) - static_cast<double>(fromDegrees);
    const double theta = delta * pi / 180;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    switch (axis) {
    case Axis::X: // y' = c·y − s·z, z' = c·z + s·y
        turnPlane(vertices, c, s, &Vertex::y, &Vertex::z);
        break;
    case Axis::Y: // z' = c·z − s·x, x' = c·x + s·z
        turnPlane(vertices, c, s, &Vertex::z, &Vertex::x);
        break;
    case Axis::Z: // x' = c·x − s·y, y' = c·y + s·x
        turnPlane(vertices, c, s, &Vertex::x, &Vertex::y);
        break;
    }
}
