#pragma once

#include "tools/import/ImportTypes.h"

#include <optional>
#include <string>

namespace meshalon_import {

// How a model is scaled into the viewer's view, which shows x and y from -0.5 to 0.5 at the
// start-up zoom.
enum class Fit {
    view,   // the larger of width (x) and height (y) is 1: all of the model as it first faces
            // the viewer is seen, a wide one filling the width, a tall one the height
    sphere, // the vertex farthest from the centre is 0.5 from it: no turn takes any part out
    height, // the height is 1, as the built-in head's, whatever the width
};

// "view", "sphere" or "height", in any case ("Sphere"); nothing for anything else.
std::optional<Fit> fitNamed(const std::string& name);
const char* nameOf(Fit fit);

// The smallest axis-aligned box around all vertices; all zero for no vertices.
BoundingBox boundingBoxOf(const std::vector<meshtext::Point>& vertices);

// Moves the mesh so that its bounding box is centred on the origin and scales it uniformly by
// fit. The extremes that the fit decides land exactly on -0.5 and 0.5 (for the sphere, the
// farthest vertex at most a rounding step inside 0.5); the box stays exactly centred. Returns
// the box the mesh had before. Throws ImportError for a coordinate that is not finite, for a
// mesh with nothing to scale by and for one too extreme to scale.
BoundingBox normalise(TriangleMesh& mesh, Fit fit = Fit::view);

// The mesh as the files will hold it: normalised to the fit, joined as written (joinAsWritten),
// and normalised and joined again while joining takes away a vertex that set the box. Throws
// ImportError as normalise does, and when no triangle is left.
void normaliseAsWritten(TriangleMesh& mesh, Fit fit);

} // namespace meshalon_import
