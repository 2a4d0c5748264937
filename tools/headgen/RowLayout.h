#pragma once

// Places the vertices of the head in rows across the surface, from the crown down to the
// neck's bottom edge. Rows lie at constant height and are spread so that neighbouring rows are
// about equally far apart along the surface; within a row the vertices are equally far apart
// along the surface too. Where the surface turns away from the viewer (the sides of the nose,
// the eye sockets, the outline), the points therefore crowd together in the front view and
// draw the shape.

#include "HeadShape.h"

#include <cstddef>
#include <vector>

namespace headgen {

struct Row {
    double y = 0.0;
    std::vector<double> xs; // left to right, mirror-symmetric
};

struct RowCounts {
    std::size_t rows = 149;
    std::size_t vertices = 7061;
    std::size_t crownWidth = 2; // the two top rows
    std::size_t lastWidth = 21; // the neck's bottom edge
};

std::vector<Row> layOutRows(const HeadShape& shape, const RowCounts& counts = {});

} // namespace headgen
