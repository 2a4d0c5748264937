/*
 * Tests an imported mesh in two stages: first the mesh in memory, then the pair of files written
 * from it. The second stage loads the files with the viewer's Mesh and compares it to the first
 * mesh element by element, so both must keep the same order of vertices and triangles.
 */
#include "tools/import/tests/fuzz/ImportChecks.h"

#include "mesh/Mesh.h"
#include "tests/support/FuzzSupport.h"
#include "tools/import/Fit.h"
#include "tools/meshtext/MeshText.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace fuzz {

void checkWritten(const meshalon_import::TriangleMesh& mesh) {
    check(!mesh.triangles.empty(), "no triangles written");
    std::vector<bool> used(mesh.vertices.size(), false);
    for (const meshtext::Triangle& t : mesh.triangles) {
        // Comes before the marking below, which uses the corners as indices into used.
        check(t.a < mesh.vertices.size() && t.b < mesh.vertices.size() &&
                  t.c < mesh.vertices.size(),
              "triangle corner outside the vertex list");
        check(t.a != t.b && t.b != t.c && t.a != t.c, "collapsed triangle written");
        used[t.a] = used[t.b] = used[t.c] = true;
    }
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const meshtext::Point& p = mesh.vertices[i];
        check(used[i], "vertex used by no triangle");
        check(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z),
              "coordinate not finite");
    }
    const meshalon_import::BoundingBox box = meshalon_import::boundingBoxOf(mesh.vertices);
    // Halving the smallest doubles rounds: a centre that far off is centred.
    const auto centred = [](double min, double max) { return std::abs(min + max) <= 1e-300; };
    check(centred(box.min.x, box.max.x) && centred(box.min.y, box.max.y) &&
              centred(box.min.z, box.max.z),
          "not centred on the origin");
    // Testing the maxima is enough: the box is centred by now, so a maximum of 0.5 puts the
    // minimum at -0.5.
    check(box.max.x <= 0.5 && box.max.y <= 0.5, "x or y outside -0.5 to 0.5");
    check(box.max.x == 0.5 || box.max.y == 0.5, "neither the width nor the height is 1");
    std::set<std::string> lines;
    // insert gives false for a line already in the set; with six significant digits, x of
    // 0.1234561 and 0.1234562 both read 0.123456.
    for (const meshtext::Point& p : mesh.vertices)
        check(lines.insert(meshtext::vertexLine(p)).second, "two vertices written the same");
}

void checkLoadedBack(const meshalon_import::TriangleMesh& written, const QString& output) {
    // Must precede the loading, so that infoLines counts from there.
    resetLog();
    const Mesh mesh(output + "/" + meshtext::vertexFileName,
                    output + "/" + meshtext::indexFileName);
    check(infoLines == 1, "the viewer skipped lines of the written files");
    // Both counts are settled before the loops, which index written by the loaded mesh's sizes.
    check(mesh.vertices.size() == written.vertices.size(), "vertex count differs");
    check(mesh.faces.size() == written.triangles.size(), "triangle count differs");
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const meshtext::Point& p = written.vertices[i];
        const Vertex& v = *mesh.vertices[i];
        check(v.x == meshtext::roundedCoordinate(p.x) && v.y == meshtext::roundedCoordinate(p.y) &&
                  v.z == meshtext::roundedCoordinate(p.z),
              "coordinate read back differs");
    }
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
        const meshtext::Triangle& t = written.triangles[i];
        const Face& f = *mesh.faces[i];
        // Compares pointers, not coordinates: each face must refer to the very vertex at that
        // index.
        check(f.a == mesh.vertices[t.a] && f.b == mesh.vertices[t.b] && f.c == mesh.vertices[t.c],
              "triangle read back differs");
    }
}

} // namespace fuzz
