#include "tools/import/ModelReader.h"

#include "tools/import/ImportTypes.h"
#include "tools/import/ModelFiles.h"
#include "tools/import/ReadingChild.h"
#include "tools/meshtext/MeshText.h"

#include <assimp/ProgressHandler.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

namespace meshalon_import {

namespace {

// Everything but the positions, which is all the viewer uses: the memory goes before the
// later steps copy it.
constexpr int componentsDropped =
    aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS | aiComponent_COLORS |
    aiComponent_TEXCOORDS | aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS |
    aiComponent_TEXTURES | aiComponent_LIGHTS | aiComponent_CAMERAS | aiComponent_MATERIALS;

// Corners are joined by position, and collapsed triangles dropped, in the merge: across
// meshes, exactly, and in one pass, where assimp's steps would work per mesh, within a fixed
// distance of 1e-5 (a whole small model) and with copies of every mesh. Triangulating comes
// last, on its own, as assimp orders the steps.
constexpr unsigned int stepsBefore = aiProcess_ValidateDataStructure | aiProcess_RemoveComponent;

// The readers' and post-processing's own reports, counted when they go further.
class CountedSteps : public Assimp::ProgressHandler {
public:
    bool Update(float percentage) override {
        if (percentage > furthest) {
            furthest = percentage;
            SharedProgress::advance();
        }
        return true;
    }
    void UpdateFileRead(int step, int steps) override {
        if (steps > 0 && double(step) / steps > furthestRead) {
            furthestRead = double(step) / steps;
            SharedProgress::advance();
        }
    }
    void UpdatePostProcess(int step, int) override {
        if (step > furthestStep) {
            furthestStep = step;
            SharedProgress::advance();
        }
    }

private:
    float furthest = -1.0f;
    double furthestRead = -1.0;
    int furthestStep = -1;
};

// Fails early, with the system's own reason, where assimp would only say "unable to open".
void checkReadable(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw ImportError("is a folder, not a model file", path);
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw ImportError(
            std::string("cannot open: ") + (errno ? std::strerror(errno) : "unknown reason"), path);
    if (file.peek() == std::ifstream::traits_type::eof())
        throw ImportError("is empty", path);
}

std::string assimpReason(const Assimp::Importer& importer) {
    const std::string why = importer.GetErrorString();
    return why.empty() ? "unknown reason" : why;
}

// At least one face of three or more corners.
bool hasFaces(const aiScene& scene) {
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        if (mesh != nullptr && mesh->mVertices != nullptr && mesh->mFaces != nullptr)
            for (unsigned int f = 0; f < mesh->mNumFaces; ++f)
                if (mesh->mFaces[f].mNumIndices >= 3 && mesh->mFaces[f].mIndices != nullptr)
                    return true;
    }
    return false;
}

// At least one face of three or more corners, and every corner of those faces finite.
void checkFaces(const aiScene& scene, const std::string& path) {
    if (!hasFaces(scene))
        throw ImportError(noTrianglesReason, path);
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        if (mesh == nullptr || mesh->mVertices == nullptr || mesh->mFaces == nullptr)
            continue;
        for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices < 3 || face.mIndices == nullptr)
                continue;
            for (unsigned int i = 0; i < face.mNumIndices; ++i) {
                if (face.mIndices[i] >= mesh->mNumVertices)
                    continue; // left to validation
                const aiVector3D& v = mesh->mVertices[face.mIndices[i]];
                if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
                    throw ImportError(notFiniteReason(meshtext::vertexLine({v.x, v.y, v.z})), path);
            }
        }
    }
}

} // namespace

ModelReader::ModelReader(bool allowOutside)
    : allowOutside(allowOutside) {
    // The importer deletes it when it goes.
    importer.SetProgressHandler(new CountedSteps);
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, componentsDropped);
}

const aiScene& ModelReader::read(const std::string& path) {
    checkReadable(path);
    std::error_code error;
    const std::string resolved = std::filesystem::canonical(path, error).string();
    if (error)
        throw ImportError("cannot open: " + error.message(), path);
    // The importer deletes it when it goes, or when another takes its place.
    auto* files = new ModelFiles(resolved, allowOutside);
    importer.SetIOHandler(files);
    const aiScene* scene = importer.ReadFile(resolved, 0);
    // Whatever the reader made of the files it could not open: without geometry, the refusal;
    // a file that could not be kept inside, whatever it is for.
    if (files->refusedUnchecked() ||
        (!files->refusal().empty() && (scene == nullptr || !hasFaces(*scene))))
        throw ImportError(files->refusal(), path);
    outside = files->leftOut();
    if (scene == nullptr)
        throw ImportError("cannot read as a model: " + assimpReason(importer), path);
    // Before post-processing, which would reject a mesh without faces in words of its own
    // and turn infinite coordinates into NaN.
    checkFaces(*scene, path);
    scene = importer.ApplyPostProcessing(stepsBefore);
    if (scene != nullptr) {
        const ProgressBeat busy;
        scene = importer.ApplyPostProcessing(aiProcess_Triangulate);
    }
    if (scene == nullptr)
        throw ImportError("cannot read as a model: " + assimpReason(importer), path);
    return *scene;
}

} // namespace meshalon_import
