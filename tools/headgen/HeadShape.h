#pragma once

namespace headgen {

// Where the neck's bottom edge ends on either side. The mesh builder adjusts it so that the
// last vertex of the finished file lands on its required place; the defaults are close to
// where that ends up, which saves passes.
struct NeckCorner {
    double halfWidth = 0.0727;
    double depth = -0.172;
};

// The front surface of a head and neck as a height field: for each height y the surface spans
// x from -halfWidth(y) to halfWidth(y) and lies at z = depth(x, y). Upright, facing +z, not yet
// tilted or scaled. Every feature is symmetric in x.
class HeadShape {
public:
    explicit HeadShape(NeckCorner corner = {});

    static constexpr double top = 0.5;     // the crown
    static constexpr double bottom = -0.5; // the neck's bottom edge

    double halfWidth(double y) const;
    double depth(double x, double y) const;

private:
    double neckHalfWidth(double y) const;
    double neckBackDepth(double y) const;
    double headDepth(double x, double y) const;
    double neckDepth(double x, double y) const;

    NeckCorner neckCorner;
};

} // namespace headgen
