// libFuzzer target for the mesh loader. One input holds both files: the bytes before the first
// NUL are the vertex file, the rest the index file. Both are written to a folder on a tmpfs and
// loaded the way the program loads its own, then every face corner is read back.

#include "FuzzSupport.h"
#include "mesh/Mesh.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace {

void writeFile(const QString& path, const char* data, size_t size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(data, qint64(size)) != qint64(size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

// The loader makes at most one record per line; a line ends at LF whatever the encoding.
size_t linesIn(const char* data, size_t size) {
    return size_t(std::count(data, data + size, '\n')) + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    const char* nul = std::find(data, data + size, '\0');
    const size_t vertexSize = size_t(nul - data);
    const char* index = nul == data + size ? nul : nul + 1;
    const size_t indexSize = size_t(data + size - index);

    const QString vertexPath = fuzz::scratchFolder().filePath("face-vertices.txt");
    const QString indexPath = fuzz::scratchFolder().filePath("face-index.txt");
    writeFile(vertexPath, data, vertexSize);
    writeFile(indexPath, index, indexSize);

    fuzz::infoLines = 0;
    const Mesh mesh(vertexPath, indexPath);

    // The working directory, then at most one line per file.
    fuzz::check(fuzz::infoLines >= 1 && fuzz::infoLines <= 3, "log lines");
    fuzz::check(mesh.vertices.size() <= linesIn(data, vertexSize), "more vertices than lines");
    fuzz::check(mesh.faces.size() <= linesIn(index, indexSize), "more faces than lines");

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
