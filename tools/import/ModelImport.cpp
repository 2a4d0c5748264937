#include "ModelImport.h"

#include "ImportError.h"
#include "MeshPairWriter.h"
#include "ModelReader.h"
#include "SceneMerger.h"

#include <assimp/scene.h>

namespace meshimport {

namespace {

std::size_t triangleCountOf(const aiScene& scene) {
    std::size_t count = 0;
    for (unsigned int i = 0; i < scene.mNumMeshes; ++i)
        if (scene.mMeshes[i] && (scene.mMeshes[i]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            count += scene.mMeshes[i]->mNumFaces;
    return count;
}

void tell(const ImportOptions& options, bool big, const std::string& what) {
    if (big && options.progress)
        options.progress(what);
}

} // namespace

ImportedMesh importMesh(const std::string& modelPath, const ImportOptions& options) {
    try {
        ImportedMesh result;
        bool big = false;
        {
            // The reader holds assimp's copy of the scene: let it go once merged.
            ModelReader reader;
            const aiScene& scene = reader.read(modelPath);
            big = triangleCountOf(scene) > options.progressAbove;
            tell(options, big,
                 "read " + std::to_string(triangleCountOf(scene)) + " triangles; merging");
            result.mesh = mergeScene(scene, options.maxVertices);
        }
        if (result.mesh.triangles.empty())
            throw ImportError(noTrianglesReason);
        tell(options, big, "centring and scaling");
        result.sourceBox = normalise(result.mesh);
        return result;
    } catch (const ImportError& error) {
        if (error.file().empty())
            throw ImportError(error.reason(), modelPath);
        throw;
    }
}

ImportedMesh importModel(const std::string& modelPath, const std::string& outputFolder,
                         const ImportOptions& options) {
    ImportedMesh result = importMesh(modelPath, options);
    tell(options, result.mesh.triangles.size() > options.progressAbove, "writing " + outputFolder);
    const meshtext::PairWriteResult written =
        meshtext::MeshPairWriter().write(outputFolder, result.mesh.vertices, result.mesh.triangles);
    if (written.status != meshtext::PairWriteResult::Status::written)
        throw ImportError(written.reason, written.path);
    return result;
}

} // namespace meshimport
