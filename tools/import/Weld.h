#pragma once

#include "tools/import/ImportTypes.h"

#include <cstddef>

namespace meshalon_import {

// Joins the vertices that are equal bit for bit into the first of them: the first ones keep
// their order, the triangles' corners are numbered anew, and nothing else changes (a triangle
// may collapse). The triangles before firstTriangle must use only vertices that come before
// all others and are distinct already: those keep their numbers, so such triangles are not gone
// over again, and a join costs what was added since the last. Returns whether any vertex was
// joined.
bool joinIdentical(TriangleMesh& mesh, std::size_t firstTriangle = 0);

// Joins the vertices that the vertex file writes as the same line (six significant digits
// join what the merge kept apart), drops the triangles whose corners are then written the
// same, and the vertices that no kept triangle uses any more, keeping the order of the rest.
// Every coordinate becomes the value its text reads back as, which writes the same text; the
// coordinates must be finite, as normalise leaves them. Afterwards every vertex line of the
// file is distinct and every triangle has three. Returns whether any vertex was joined.
bool joinAsWritten(TriangleMesh& mesh);

} // namespace meshalon_import
