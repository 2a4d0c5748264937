#pragma once

#include "tools/import/ImportTypes.h"

#include <optional>
#include <string>

namespace meshalon_import {

// The model's axis that is to point up on screen (the viewer's +y).
enum class UpAxis { x, minusX, y, minusY, z, minusZ };

// "x", "-x", "y", "-y", "z" or "-z" (upper case too); nothing for anything else.
std::optional<UpAxis> upAxisNamed(const std::string& name);

// Turns the mesh by quarter or half turns, exactly, so that the axis points along +y: z up is
// turned about x (what faced -y then faces the viewer), x up about z, -y up about z. Then the
// model stands as it was meant to before it is centred and scaled.
void turnUpright(TriangleMesh& mesh, UpAxis up);

} // namespace meshalon_import
