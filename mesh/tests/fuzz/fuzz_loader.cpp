// libFuzzer target for the mesh loader. One input holds both files: the bytes before the first
// NUL are the vertex file, the rest the index file. Both are written to a folder on a tmpfs and
// loaded the way the program loads its own, then every face corner is read back.

#include "mesh/Mesh.h"
#include "tests/support/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>

namespace {

// The loader makes at most one record per line; a line ends at LF whatever the encoding.
size_t linesIn(const char* data, size_t size) {
    return size_t(std::count(data, data + size, '\n')) + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    const fuzz::MeshInput input = fuzz::writeMeshInput(bytes, size);

    fuzz::resetLog();
    const Mesh mesh(input.vertexPath, input.indexPath);

    // The working directory, then at most one line per file.
    fuzz::check(fuzz::infoLines >= 1 && fuzz::infoLines <= 3, "log lines");
    fuzz::check(mesh.vertices.size() <= linesIn(input.vertexBytes, input.vertexSize),
                "more vertices than lines");
    fuzz::check(mesh.faces.size() <= linesIn(input.indexBytes, input.indexSize),
                "more faces than lines");

    const std::unordered_set<const Vertex*> records(mesh.vertices.begin(), mesh.vertices.end());
    fuzz::check(records.size() == mesh.vertices.size(), "two list entries share a record");
    volatile double sink = 0;
    for (const Vertex* v : mesh.vertices)
        sink = sink + v->x + v->y + v->z;
    for (const Face* f : mesh.faces) {
        for (const Vertex* corner : {f->a, f->b, f->c}) {
            fuzz::check(records.count(corner) == 1, "face corner outside the vertex list");
            sink = sink + corner->x + corner->y + corner->z;
        }
    }
    return 0;
}
