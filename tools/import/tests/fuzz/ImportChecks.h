#pragma once

#include "tools/import/ImportTypes.h"

#include <QString>

// What the importer promises of a mesh it wrote, for the importer's fuzz targets.
namespace fuzz {

// Fitted to the view as by default: centred, x and y within -0.5 to 0.5 and one of them from
// -0.5 to 0.5 exactly; every triangle over three different vertices that exist, every vertex
// used, every coordinate finite, no two vertices written as the same line.
void checkWritten(const meshalon_import::TriangleMesh& mesh);

// The pair written into output, read by the viewer: every vertex and triangle, no line skipped,
// each coordinate as the text rounds it.
void checkLoadedBack(const meshalon_import::TriangleMesh& written, const QString& output);

} // namespace fuzz
