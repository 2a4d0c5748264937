#pragma once

#include "tools/import/Normalisation.h"
#include "tools/import/TriangleMesh.h"

namespace meshalon_import {

// Joins the vertices that the vertex file writes as the same line (six significant digits
// join what the merge kept apart), drops the triangles whose corners are then written the
// same, and the vertices that no kept triangle uses any more, keeping the order of the rest.
// Every coordinate becomes the value its text reads back as, which writes the same text.
// Afterwards every vertex line of the file is distinct and every triangle has three. Returns
// whether any vertex was joined.
bool joinAsWritten(TriangleMesh& mesh);

// The mesh as the files will hold it: normalised to the fit (see normalise), joined as
// written, and normalised and joined again while joining takes away a vertex that set the box.
// Throws ImportError as normalise does, and when no triangle is left.
void normaliseAsWritten(TriangleMesh& mesh, Fit fit);

} // namespace meshalon_import
