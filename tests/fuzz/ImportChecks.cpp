/*
 * Checks what the importer produced, ending the run through check() at the first broken promise.
 * One pass looks at the mesh in memory alone; the other loads the written pair with the viewer's
 * Mesh and compares the two entry by entry, so it relies on both keeping the same order.
 */
#include "ImportChecks.h"

#include "FuzzSupport.h"
#include "MeshPairWriter.h"
#include "MeshText.h"
#include "mesh/Mesh.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace fuzz {

void checkWritten(const meshimport::TriangleMesh& mesh) {
    check(!mesh.triangles.empty(), "no triangles written");
    std::vector<bool> used(mesh.vertices.size(), false);
    for (const meshtext::Triangle& t : mesh.triangles) {
        check(t.a < mesh.vertices.size() && t.b < mesh.vertices.size() &&
                  t.c < mesh.vertices.size(),
              "triangle corner outside the vertex list");
        check(t.a != t.b && t.b != t.c && t.a != t.c, "collapsed triangle written");
        used[t.a] = used[t.b] = used[t.c] = true;
    }
    // front() needs a vertex to exist: there is at least one triangle, and its corners were just
    // found inside the list.
    double lowest = mesh.vertices.front().y;
    double highest = lowest;
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const meshtext::Point& p = mesh.vertices[i];
        check(used[i], "vertex used by no triangle");
        check(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z),
              "coordinate not finite");
        lowest = std::min(lowest, p.y);
        highest = std::max(highest, p.y);
    }
    check(lowest == -0.5 && highest == 0.5, "height not 1 about the origin");
    // Points are compared as the lines they become, so two whose doubles differ still fail if
    // their text comes out equal.
    std::set<std::string> lines;
    for (const meshtext::Point& p : mesh.vertices)
        check(lines.insert(meshtext::vertexLine(p)).second, "two vertices written the same");
}

void checkLoadedBack(const meshimport::TriangleMesh& written, const QString& output) {
    infoLines = 0;
    const Mesh mesh(output + "/" + meshtext::vertexFileName,
                    output + "/" + meshtext::indexFileName);
    // The one line allowed is the working directory's; the loader adds at most one per file. The
    // counting handler must already be installed, or this stays 0 and fails.
    check(infoLines == 1, "the viewer skipped lines of the written files");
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
        // Compares addresses, so a corner must be the very record at that position, not another
        // with equal coordinates. The equal counts checked above keep these indexes in range.
        check(f.a == mesh.vertices[t.a] && f.b == mesh.vertices[t.b] && f.c == mesh.vertices[t.c],
              "triangle read back differs");
    }
}

} // namespace fuzz
