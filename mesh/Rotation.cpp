#include "mesh/Rotation.h"

#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;

// Two doubles side by side in one SIMD register (a GCC and Clang vector extension).
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

// Replaces (u, w) by (c·u − s·w, c·w + s·u) from the old values.
template <typename U, typename W> void turnOne(Vertex& vertex, double c, double s, U u, W w) {
    const double oldU = vertex.*u;
    const double oldW = vertex.*w;
    vertex.*u = c * oldU - s * oldW;
    vertex.*w = c * oldW + s * oldU;
}

// The same for every vertex, two records at a time: reached through references, the records'
// coordinates cannot be loaded as one array, so pairing them keeps the step as fast as over a
// plain array. Each lane does the very operations of turnOne, so the results are the same bits.
// The records of a mesh are distinct, so the two of a pair never overlap.
template <typename U, typename W>
void turnPlane(const std::vector<Vertex*>& vertices, double c, double s, U u, W w) {
    const size_t count = vertices.size();
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        Vertex& first = *vertices[i];
        Vertex& second = *vertices[i + 1];
        const Pair oldU = {first.*u, second.*u};
        const Pair oldW = {first.*w, second.*w};
        const Pair newU = c * oldU - s * oldW;
        const Pair newW = c * oldW + s * oldU;
        first.*u = newU[0];
        second.*u = newU[1];
        first.*w = newW[0];
        second.*w = newW[1];
    }
    if (i < count)
        turnOne(*vertices[i], c, s, u, w);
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
