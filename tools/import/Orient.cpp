/*
 * Turns an axis name into a value and rotates a mesh's vertices so that this axis points along +y,
 * only by swapping and negating coordinates, so nothing is rounded and the triangles need no
 * change.
 */
#include "tools/import/Orient.h"

#include <algorithm>
#include <cctype>

namespace meshalon_import {

std::optional<UpAxis> upAxisNamed(const std::string& name) {
    std::string lower = name;
    // The lambda takes unsigned char because tolower is undefined for a negative char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const auto& [text, axis] : {std::pair{"x", UpAxis::x}, std::pair{"-x", UpAxis::minusX},
                                     std::pair{"y", UpAxis::y}, std::pair{"-y", UpAxis::minusY},
                                     std::pair{"z", UpAxis::z}, std::pair{"-z", UpAxis::minusZ}})
        if (lower == text)
            return axis;
    return std::nullopt;
}

void turnUpright(TriangleMesh& mesh, UpAxis up) {
    // Each a proper rotation, so that nothing is mirrored and the triangles keep their sense.
    const auto turn = [&mesh](auto rotate) {
        for (meshtext::Point& p : mesh.vertices)
            p = rotate(p);
    };
    using P = meshtext::Point;
    switch (up) {
    case UpAxis::y:
        break;
    case UpAxis::minusY:
        // Negating y alone would mirror the mesh; negating x as well makes it a half turn.
        turn([](const P& p) { return P{-p.x, -p.y, p.z}; });
        break;
    case UpAxis::x:
        turn([](const P& p) { return P{-p.y, p.x, p.z}; });
        break;
    case UpAxis::minusX:
        turn([](const P& p) { return P{p.y, -p.x, p.z}; });
        break;
    case UpAxis::z:
        // (0, 0, 1) becomes (0, 1, 0); the minus on the old y keeps this a rotation.
        turn([](const P& p) { return P{p.x, p.z, -p.y}; });
        break;
    case UpAxis::minusZ:
        turn([](const P& p) { return P{p.x, -p.z, p.y}; });
        break;
    }
}

} // namespace meshalon_import
