// libFuzzer target for meshalon-import. The first byte of an input picks the model format, the
// rest is the model file. It is imported the way the tool does it (assimp reads it, then our
// merging, centring and pair writing), and what was written is loaded back by the viewer's
// loader, which must find every vertex and triangle, with no line skipped. Most of what runs is
// assimp's readers, and it finds their faults rather than ours, so CI leaves it out;
// tools/dev.sh fuzz runs it.

#include "FuzzSupport.h"
#include "ImportChecks.h"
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::countInfoLines();
    fuzz::scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    if (size == 0)
        return 0;
    const std::string model = fuzz::scratchFolder()
                                  .filePath(QString("model.") + extensions[bytes[0] % formatCount])
                                  .toStdString();
    {
        std::ofstream out(model, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes + 1), std::streamsize(size - 1));
        fuzz::check(bool(out), "cannot write the model file");
    }
    const QString output = fuzz::scratchFolder().filePath("out");

    meshimport::ImportedMesh imported;
    try {
        imported = meshimport::importModel(model, output.toStdString());
    } catch (const meshimport::ImportError&) {
        return 0; // a model the tool refuses, with a reason
    } catch (const std::bad_alloc&) {
        return 0; // the tool reports this as out of memory
    }
    fuzz::checkWritten(imported.mesh);
    fuzz::checkLoadedBack(imported.mesh, output);
    return 0;
}
