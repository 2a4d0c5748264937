#pragma once

// Places the vertices of the head in rows across the surface, from the crown down to the
// neck's bottom edge. Each row lies at one height. The viewer draws points flat, with no
// shading, so the shape has to show through how densely the points lie: rows close up and
// points crowd where the surface turns away from the viewer or bends (the outline, the sides of
// the nose, eye sockets and lids, lips, under the chin), and spread out where it faces the viewer.
// The first rows close in on the crown like a polar cap, so that row widths grow steadily.

#include "tools/headgen/HeadShape.h"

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
