/*
 * Takes a model path to a finished mesh in two stages: readAndMerge has assimp load the scene and
 * merges its triangles, then fit turns, centres and scales the result in place. One entry point
 * runs both stages in the calling process and lets ImportError through. The other hands
 * readAndMerge to a child, runs fit itself, writes the pair, and reports every ending it handles
 * through the outcome rather than by throwing ImportError.
 */
#include "tools/import/ModelImport.h"

#include "tools/import/Fit.h"
#include "tools/import/ImportTypes.h"
#include "tools/import/Merge.h"
#include "tools/import/ModelReader.h"
#include "tools/import/ReadingParent.h"

#include <assimp/scene.h>

namespace meshalon_import {

namespace {

// Used only for the progress message, so it may run high: a mesh of 10 triangles and 2 lines has
// the triangle bit set and counts as 12.
std::size_t triangleCountOf(const aiScene& scene) {
    std::size_t count = 0;
    for (unsigned int i = 0; i < scene.mNumMeshes; ++i)
        if (scene.mMeshes[i] && (scene.mMeshes[i]->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            count += scene.mMeshes[i]->mNumFaces;
    return count;
}

ReadRequest requestOf(const std::string& modelPath, const ImportOptions& options) {
    return {modelPath, options.allowOutside, options.maxVertices, options.progressAbove};
}

// Reads and merges: the part that runs in the child. Refusals name the model.
ReadMesh readAndMerge(const ReadRequest& request, const Progress& progress) {
    try {
        // The reader holds assimp's copy of the scene: let it go once merged.
        ModelReader reader(request.allowOutside);
        const aiScene& scene = reader.read(request.modelPath);
        const std::size_t triangles = triangleCountOf(scene);
        // The comparison is strict, so at the default limit 1,000,000 triangles stay silent and
        // 1,000,001 are announced. The second test matters because calling an empty std::function
        // throws.
        if (triangles > request.progressAbove && progress)
            progress("read " + std::to_string(triangles) + " triangles; merging");
        ReadMesh read{mergeScene(scene, request.maxVertices), reader.leftOut()};
        if (read.mesh.triangles.empty())
            throw ImportError(collapsedReason);
        return read;
    } catch (const ImportError& error) {
        // An error that already names a file keeps that name; only a nameless one is given the
        // model's path.
        if (error.file().empty())
            throw ImportError(error.reason(), request.modelPath);
        throw;
    }
}

// Turns, centres and scales: the part that runs here.
ImportedMesh fit(ReadMesh read, const std::string& modelPath, const ImportOptions& options,
                 const Progress& progress) {
    try {
        TriangleMesh& mesh = read.mesh;
        if (mesh.triangles.size() > options.progressAbove && progress)
            progress("centring and scaling");
        ImportedMesh result;
        result.leftOut = std::move(read.leftOut);
        // Measured before the next two calls change the vertices in place, so the box stays in the
        // model's own axes and units.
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

ImportedMesh importInProcess(const std::string& modelPath, const ImportOptions& options,
                             const ImportProgress& progress) {
    return fit(readAndMerge(requestOf(modelPath, options), progress), modelPath, options, progress);
}

ImportOutcome importIntoFolder(const std::string& modelPath, const std::string& outputFolder,
                               const ImportOptions& options, const std::function<int()>& stopSignal,
                               const ImportProgress& progress) {
    ImportOutcome outcome;
    ReadOutcome reading = readInChild(readAndMerge, requestOf(modelPath, options), options.bounds,
                                      progress, stopSignal);
    // Copied before the ending is looked at, so refusals, stops and failures carry the figures
    // too.
    outcome.reading = reading.figures;
    if (auto* refusal = std::get_if<Refusal>(&reading.end)) {
        outcome.end = std::move(*refusal);
        return outcome;
    }
    if (auto* stop = std::get_if<ReadStopped>(&reading.end)) {
        outcome.end = ImportStopped{stop->signal, {}};
        return outcome;
    }
    if (auto* failure = std::get_if<ReaderFailure>(&reading.end)) {
        outcome.end = std::move(*failure);
        return outcome;
    }

    Imported imported;
    try {
        // The three returns above leave ReadMesh as the ending; with another one, std::get would
        // throw std::bad_variant_access, which the catch below does not take.
        imported.imported =
            fit(std::move(std::get<ReadMesh>(reading.end)), modelPath, options, progress);
    } catch (const ImportError& error) {
        outcome.end = Refusal{error.file(), error.reason()};
        return outcome;
    }
    const TriangleMesh& mesh = imported.imported.mesh;
    if (mesh.triangles.size() > options.progressAbove && progress)
        progress("writing " + outputFolder);
    pairwriter::PairWriteResult writing =
        pairwriter::MeshPairWriter(pairwriter::FileSystem::system(), stopSignal)
            .write(outputFolder, mesh.vertices, mesh.triangles);
    switch (writing.status) {
    case pairwriter::PairWriteResult::Status::written:
        outcome.end = std::move(imported);
        break;
    case pairwriter::PairWriteResult::Status::failed:
        outcome.end = WriteFailed{std::move(writing)};
        break;
    case pairwriter::PairWriteResult::Status::stopped:
        // Braces evaluate left to right, so the signal is read before writing is moved from.
        outcome.end = ImportStopped{writing.signal, std::move(writing)};
        break;
    }
    return outcome;
}

} // namespace meshalon_import
