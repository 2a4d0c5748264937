#include "Normalisation.h"

#include "ImportError.h"

#include <algorithm>
#include <cmath>

namespace meshimport {

namespace {

bool isFinite(const meshtext::Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Halves first, so that the centre of a box near the largest doubles does not overflow.
double centreOf(double min, double max) {
    return min / 2 + max / 2;
}

} // namespace

BoundingBox boundingBoxOf(const std::vector<meshtext::Point>& vertices) {
    if (vertices.empty())
        return {};
    BoundingBox box{vertices.front(), vertices.front()};
    for (const meshtext::Point& p : vertices) {
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }
    return box;
}

BoundingBox normalise(TriangleMesh& mesh) {
    const auto notFinite = std::find_if_not(mesh.vertices.begin(), mesh.vertices.end(), isFinite);
    if (notFinite != mesh.vertices.end())
        throw ImportError("has a vertex at (" + meshtext::vertexLine(*notFinite) +
                          "), a coordinate that is not a finite number");

    const BoundingBox box = boundingBoxOf(mesh.vertices);
    const double height = box.max.y - box.min.y;
    if (height == 0.0)
        throw ImportError(
            "has zero height (every vertex has y = " + meshtext::formatCoordinate(box.min.y) +
            "), so there is nothing to scale to height 1");
    if (!std::isfinite(height) || !std::isfinite(box.max.x - box.min.x) ||
        !std::isfinite(box.max.z - box.min.z))
        throw ImportError("is too large to measure: its extent overflows a double");

    const double centreX = centreOf(box.min.x, box.max.x);
    const double centreZ = centreOf(box.min.z, box.max.z);
    // The corners of the box go farthest; if they stay finite, every vertex does.
    const meshtext::Point lowCorner{(box.min.x - centreX) / height, 0.0,
                                    (box.min.z - centreZ) / height};
    const meshtext::Point highCorner{(box.max.x - centreX) / height, 0.0,
                                     (box.max.z - centreZ) / height};
    if (!isFinite(lowCorner) || !isFinite(highCorner))
        throw ImportError("is too flat to scale to height 1: its width or depth would "
                          "overflow a double");

    for (meshtext::Point& p : mesh.vertices) {
        // y from the bottom, so that the lowest and highest vertices land on -0.5 and 0.5
        // exactly rather than a rounding step off.
        p = {(p.x - centreX) / height, (p.y - box.min.y) / height - 0.5, (p.z - centreZ) / height};
    }
    return box;
}

} // namespace meshimport
