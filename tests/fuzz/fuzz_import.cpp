// libFuzzer target for meshalon-import. The first byte of an input picks the model format, the
// rest is the model file. It is imported the way the tool does it (assimp reads it, then our
// merging, centring and pair writing), and what was written is loaded back by the viewer's
// loader, which must find every vertex and triangle, with no line skipped. Most of what runs is
// assimp's readers, and it finds their faults rather than ours, so CI leaves it out;
// tools/dev.sh fuzz runs it.

#include "ImportError.h"
#include "MeshPairWriter.h"
#include "MeshText.h"
#include "ModelImport.h"
#include "mesh/Mesh.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace {

// OBJ and STL only: on broken files, assimp 5.2's PLY reader can loop for ever and its OFF
// and glTF readers can crash (see tests/fuzz/findings/). Left in, they end runs in assimp,
// before our code is reached.
const char* const extensions[] = {"obj", "stl"};
constexpr size_t formatCount = sizeof extensions / sizeof extensions[0];

int infoLines = 0;

void countAndDrop(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type == QtInfoMsg)
        ++infoLines;
}

const QTemporaryDir& folder() {
    static const QTemporaryDir dir(QDir("/dev/shm").exists()
                                       ? "/dev/shm/meshalon-fuzz-import-XXXXXX"
                                       : QDir::tempPath() + "/meshalon-fuzz-import-XXXXXX");
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        std::abort();
    }
    return dir;
}

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// What the importer promises of a mesh it wrote: centred, y from -0.5 to 0.5 exactly, every
// triangle over three different vertices that exist, every vertex used.
void checkImported(const meshimport::TriangleMesh& mesh) {
    check(!mesh.triangles.empty(), "no triangles written");
    std::vector<bool> used(mesh.vertices.size(), false);
    for (const meshtext::Triangle& t : mesh.triangles) {
        check(t.a < mesh.vertices.size() && t.b < mesh.vertices.size() &&
                  t.c < mesh.vertices.size(),
              "triangle corner outside the vertex list");
        check(t.a != t.b && t.b != t.c && t.a != t.c, "collapsed triangle written");
        used[t.a] = used[t.b] = used[t.c] = true;
    }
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
}

// The written pair, read by the viewer: the same counts, each coordinate as the text rounds it.
void checkLoadedBack(const meshimport::TriangleMesh& imported, const QString& output) {
    infoLines = 0;
    const Mesh mesh(output + "/" + meshtext::vertexFileName,
                    output + "/" + meshtext::indexFileName);
    check(infoLines == 1, "the viewer skipped lines of the written files");
    check(mesh.vertices.size() == imported.vertices.size(), "vertex count differs");
    check(mesh.faces.size() == imported.triangles.size(), "triangle count differs");
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const meshtext::Point& p = imported.vertices[i];
        const Vertex& v = *mesh.vertices[i];
        check(v.x == meshtext::roundedCoordinate(p.x) && v.y == meshtext::roundedCoordinate(p.y) &&
                  v.z == meshtext::roundedCoordinate(p.z),
              "coordinate read back differs");
    }
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
        const meshtext::Triangle& t = imported.triangles[i];
        const Face& f = *mesh.faces[i];
        check(f.a == mesh.vertices[t.a] && f.b == mesh.vertices[t.b] && f.c == mesh.vertices[t.c],
              "triangle read back differs");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler(countAndDrop);
    folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    if (size == 0)
        return 0;
    const std::string model =
        folder().filePath(QString("model.") + extensions[bytes[0] % formatCount]).toStdString();
    {
        std::ofstream out(model, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes + 1), std::streamsize(size - 1));
        check(bool(out), "cannot write the model file");
    }
    const QString output = folder().filePath("out");

    meshimport::ImportedMesh imported;
    try {
        imported = meshimport::importModel(model, output.toStdString());
    } catch (const meshimport::ImportError&) {
        return 0; // a model the tool refuses, with a reason
    } catch (const std::bad_alloc&) {
        return 0; // the tool reports this as out of memory
    }
    checkImported(imported.mesh);
    checkLoadedBack(imported.mesh, output);
    return 0;
}
