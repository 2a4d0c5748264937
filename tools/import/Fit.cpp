/*
 * Centres a mesh's bounding box on the origin and scales it evenly, so that the measure chosen by
 * the fit becomes 1. normalise measures the box, derives one divisor from the fit and then
 * rewrites the vertices; normaliseAsWritten alternates it with joinAsWritten until that returns
 * false. The lookups between fits and their names share one table.
 */
#include "tools/import/Fit.h"

#include "tools/import/ImportTypes.h"
#include "tools/import/Weld.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace meshalon_import {

namespace {

bool isFinite(const meshtext::Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Halves first, so that the centre of a box near the largest doubles does not overflow.
double centreOf(double min, double max) {
    return min / 2 + max / 2;
}

constexpr std::array<std::pair<const char*, Fit>, 3> fitNames{
    {{"view", Fit::view}, {"sphere", Fit::sphere}, {"height", Fit::height}}};

// Where the box [min, min + extent] scaled by 1/size puts value: from the bottom, so that the
// extremes land on -half and +half exactly rather than a rounding step off, and on 0.5 for the
// extent that is the size.
double placed(double value, double min, double size, double half) {
    // With min 2, size 4 and half 0.5, a value of 2 lands on -0.5 and 6 on 0.5.
    return (value - min) / size - half;
}

// The distance of the vertex farthest from the box's centre.
double farthestFrom(const std::vector<meshtext::Point>& vertices, const meshtext::Point& centre) {
    double farthest = 0;
    for (const meshtext::Point& p : vertices)
        farthest = std::max(farthest, std::hypot(p.x - centre.x, p.y - centre.y, p.z - centre.z));
    return farthest;
}

} // namespace

// Upper and lower case are taken alike; a name outside the table gives nullopt.
std::optional<Fit> fitNamed(const std::string& name) {
    for (const auto& [text, fit] : fitNames)
        if (strcasecmp(name.c_str(), text) == 0)
            return fit;
    return std::nullopt;
}

const char* nameOf(Fit fit) {
    for (const auto& [text, named] : fitNames)
        if (named == fit)
            return text;
    return "";
}

BoundingBox boundingBoxOf(const std::vector<meshtext::Point>& vertices) {
    if (vertices.empty())
        return {};
    // Starting from a vertex rather than from zero keeps the origin out of a box that lies away
    // from it.
    BoundingBox box{vertices.front(), vertices.front()};
    for (const meshtext::Point& p : vertices) {
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }
    return box;
}

// Returns the box as it was before scaling. Every throw comes before the first vertex is written,
// so a refused mesh is left unchanged.
BoundingBox normalise(TriangleMesh& mesh, Fit fit) {
    // This has to come before the box is measured: std::min and std::max compare with <, so a NaN
    // after the first vertex would be passed over unnoticed.
    const auto notFinite = std::find_if_not(mesh.vertices.begin(), mesh.vertices.end(), isFinite);
    if (notFinite != mesh.vertices.end())
        throw ImportError("has a vertex at (" + meshtext::vertexLine(*notFinite) +
                          "), a coordinate that is not a finite number");

    const BoundingBox box = boundingBoxOf(mesh.vertices);
    const meshtext::Point extent{box.max.x - box.min.x, box.max.y - box.min.y,
                                 box.max.z - box.min.z};
    // Finite coordinates can still lie too far apart: from -1e308 to 1e308 is 2e308, which becomes
    // infinity.
    if (!isFinite(extent))
        throw ImportError("is too large to measure: its extent overflows a double");

    // What becomes 1: the scale divides by it.
    double size = 0;
    switch (fit) {
    case Fit::height:
        size = extent.y;
        if (size == 0)
            throw ImportError(
                "has zero height (every vertex has y = " + meshtext::formatCoordinate(box.min.y) +
                "), so there is nothing to scale to height 1");
        break;
    case Fit::view:
        size = std::max(extent.x, extent.y);
        if (size == 0)
            throw ImportError("has zero width and height (every vertex has x = " +
                              meshtext::formatCoordinate(box.min.x) +
                              " and y = " + meshtext::formatCoordinate(box.min.y) +
                              "), so there is nothing to fit to the view; --fit sphere or "
                              "another --up fits it");
        break;
    case Fit::sphere:
        // Twice the radius, so that dividing by it puts the farthest vertex 0.5 from the centre.
        size = 2 * farthestFrom(mesh.vertices,
                                {centreOf(box.min.x, box.max.x), centreOf(box.min.y, box.max.y),
                                 centreOf(box.min.z, box.max.z)});
        if (size == 0)
            throw ImportError("has every vertex at (" + meshtext::vertexLine(box.min) +
                              "), so there is nothing to scale");
        // The extents were finite, but the diagonal across them, or its doubling, can still
        // overflow.
        if (!std::isfinite(size))
            throw ImportError("is too large to measure: its extent overflows a double");
        break;
    }

    // Half of each scaled extent; the box goes from -half to +half.
    const auto halfOf = [&extent](double by) {
        return meshtext::Point{extent.x / by / 2, extent.y / by / 2, extent.z / by / 2};
    };
    meshtext::Point half = halfOf(size);
    // A height of 1e-300 beside a width of 1e10 would scale to 1e310. The sphere's size is no
    // smaller than the largest extent, so the message names only the other two fits.
    if (!isFinite(half))
        throw ImportError(std::string("is too flat to scale by its ") +
                          (fit == Fit::height ? "height" : "width and height") +
                          ": its other extents would overflow a double");

    const auto place = [&](const meshtext::Point& p) {
        return meshtext::Point{placed(p.x, box.min.x, size, half.x),
                               placed(p.y, box.min.y, size, half.y),
                               placed(p.z, box.min.z, size, half.z)};
    };
    if (fit == Fit::sphere) {
        // The scaled distance can round a step past 0.5; a step larger size brings it back.
        const auto beyond = [&] {
            return std::any_of(mesh.vertices.begin(), mesh.vertices.end(), [&](const auto& p) {
                const meshtext::Point q = place(p);
                return std::hypot(q.x, q.y, q.z) > 0.5;
            });
        };
        while (beyond()) {
            // One representable double at a time, so the size grows no more than needed. half
            // follows it, as place reads both by reference and the box would otherwise be off
            // centre.
            size = std::nextafter(size, HUGE_VAL);
            half = halfOf(size);
        }
    }
    for (meshtext::Point& p : mesh.vertices)
        p = place(p);
    return box;
}

void normaliseAsWritten(TriangleMesh& mesh, Fit fit) {
    normalise(mesh, fit);
    // Each pass that returns true is followed by a new measurement and scaling, so the loop ends
    // with a mesh that joinAsWritten has left as normalised.
    while (joinAsWritten(mesh)) {
        // Tested before scaling again, so that the complaint is about the missing triangles and
        // not about a size of zero.
        if (mesh.triangles.empty())
            throw ImportError(noTrianglesReason);
        normalise(mesh, fit);
    }
}

} // namespace meshalon_import
