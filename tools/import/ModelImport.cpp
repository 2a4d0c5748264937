#include "tools/import/ModelImport.h"

#include "tools/import/Fit.h"
#include "tools/import/ImportError.h"
#include "tools/import/Merge.h"
#include "tools/import/ModelReader.h"
#include "tools/import/ReaderProcess.h"

#include <assimp/scene.h>

namespace meshalon_import {

namespace {

std::size_t triangleCountOf(const aiScene& scene) {
    std::size_t count = 0;
    for (unsigned int i = 0; i < scene.mNumMeshes; ++i)
        if (scene.mMeshes[i] && (scene.mMeshes[i]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            count += scene.mMeshes[i]->mNumFaces;
    return count;
}

using Progress = std::function<void(const std::string&)>;

// Reads and merges: the part that runs in the child. Refusals name the model.
TriangleMesh readAndMerge(const std::string& modelPath, const ImportOptions& options,
                          const Progress& progress, const ModelReader::FilesOpened& filesOpened) {
    try {
        // The reader holds assimp's copy of the scene: let it go once merged.
        ModelReader reader(options.allowOutside, filesOpened);
        const aiScene& scene = reader.read(modelPath);
        const std::size_t triangles = triangleCountOf(scene);
        if (triangles > options.progressAbove && progress)
            progress("read " + std::to_string(triangles) + " triangles; merging");
        TriangleMesh mesh = mergeScene(scene, options.maxVertices);
        if (mesh.triangles.empty())
            throw ImportError(collapsedReason);
        return mesh;
    } catch (const ImportError& error) {
        if (error.file().empty())
            throw ImportError(error.reason(), modelPath);
        throw;
    }
}

// Turns, centres and scales: the part that runs here.
ImportedMesh fit(TriangleMesh mesh, const std::string& modelPath, const ImportOptions& options,
                 const Progress& progress) {
    try {
        if (mesh.triangles.size() > options.progressAbove && progress)
            progress("centring and scaling");
        ImportedMesh result;
        result.sourceBox = boundingBoxOf(mesh.vertices);
        turnUpright(mesh, options.up);
        normaliseAsWritten(mesh, options.fit);
        result.mesh = std::move(mesh);
        return result;
    } catch (const ImportError& error) {
        throw ImportError(error.reason(), modelPath);
    }
}

} // namespace

ImportedMesh importInProcess(const std::string& modelPath, const ImportOptions& options) {
    return fit(readAndMerge(modelPath, options, options.progress, {}), modelPath, options,
               options.progress);
}

ImportOutcome importIntoFolder(const std::string& modelPath, const std::string& outputFolder,
                               const ImportOptions& options,
                               const std::function<int()>& stopSignal) {
    ImportOutcome outcome;
    ReadOutcome reading = readInChild(
        [&](const Progress& progress) {
            return readAndMerge(modelPath, options, options.progress ? progress : Progress{},
                                filesOpenedInChild);
        },
        options.bounds, options.progress, stopSignal);
    outcome.reading = reading.figures;
    if (auto* refusal = std::get_if<Refusal>(&reading.end)) {
        outcome.end = std::move(*refusal);
        return outcome;
    }
    if (auto* stop = std::get_if<ReadStopped>(&reading.end)) {
        outcome.end = ImportStopped{stop->signal};
        return outcome;
    }
    if (auto* failure = std::get_if<ReaderFailure>(&reading.end)) {
        outcome.end = std::move(*failure);
        return outcome;
    }

    Imported imported;
    try {
        imported.imported = fit(std::move(std::get<ReadMesh>(reading.end).mesh), modelPath, options,
                                options.progress);
    } catch (const ImportError& error) {
        outcome.end = Refusal{error.file(), error.reason()};
        return outcome;
    }
    const TriangleMesh& mesh = imported.imported.mesh;
    if (mesh.triangles.size() > options.progressAbove && options.progress)
        options.progress("writing " + outputFolder);
    pairwriter::PairWriteResult writing =
        pairwriter::MeshPairWriter(pairwriter::FileSystem::system(), stopSignal)
            .write(outputFolder, mesh.vertices, mesh.triangles);
    switch (writing.status) {
    case pairwriter::PairWriteResult::Status::written:
        imported.earlier = writing.earlier;
        outcome.end = std::move(imported);
        break;
    case pairwriter::PairWriteResult::Status::failed:
        outcome.end = WriteFailed{std::move(writing)};
        break;
    case pairwriter::PairWriteResult::Status::stopped:
        outcome.end = ImportStopped{writing.signal, writing.newPairInPlace, writing.earlier};
        break;
    }
    return outcome;
}

} // namespace meshalon_import
