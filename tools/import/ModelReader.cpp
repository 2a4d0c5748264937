#include "ModelReader.h"

#include "ImportError.h"
#include "MeshText.h"

#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace meshimport {

namespace {

// Everything but the positions: with normals, colours or texture coordinates left in, two
// corners at the same place would stay two vertices.
constexpr int componentsDropped =
    aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS | aiComponent_COLORS |
    aiComponent_TEXCOORDS | aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS |
    aiComponent_TEXTURES | aiComponent_LIGHTS | aiComponent_CAMERAS | aiComponent_MATERIALS;

constexpr unsigned int steps = aiProcess_RemoveComponent | aiProcess_Triangulate |
                               aiProcess_JoinIdenticalVertices | aiProcess_FindDegenerates |
                               aiProcess_SortByPType | aiProcess_ValidateDataStructure;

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

// At least one face of three or more corners, and every corner of those faces finite.
void checkFaces(const aiScene& scene, const std::string& path) {
    bool anyFace = false;
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        if (mesh == nullptr || mesh->mVertices == nullptr || mesh->mFaces == nullptr)
            continue;
        for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices < 3 || face.mIndices == nullptr)
                continue;
            anyFace = true;
            for (unsigned int i = 0; i < face.mNumIndices; ++i) {
                if (face.mIndices[i] >= mesh->mNumVertices)
                    continue; // left to validation
                const aiVector3D& v = mesh->mVertices[face.mIndices[i]];
                if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
                    throw ImportError("has a vertex at (" + meshtext::vertexLine({v.x, v.y, v.z}) +
                                          "), a coordinate that is not a finite number",
                                      path);
            }
        }
    }
    if (!anyFace)
        throw ImportError(noTrianglesReason, path);
}

} // namespace

ModelReader::ModelReader() {
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, componentsDropped);
    // Without this the degenerate triangles only turn into lines and points.
    importer.SetPropertyBool(AI_CONFIG_PP_FD_REMOVE, true);
    // The area test uses a fixed threshold of 1e-6 square units, which would throw away
    // every triangle of a model made in metres at millimetre detail.
    importer.SetPropertyBool(AI_CONFIG_PP_FD_CHECKAREA, false);
}

const aiScene& ModelReader::read(const std::string& path) {
    checkReadable(path);
    const aiScene* scene = importer.ReadFile(path, 0);
    if (scene == nullptr)
        throw ImportError("cannot read as a model: " + assimpReason(importer), path);
    // Before post-processing, which would reject a mesh without faces in words of its own
    // and turn infinite coordinates into NaN.
    checkFaces(*scene, path);
    scene = importer.ApplyPostProcessing(steps);
    if (scene == nullptr)
        throw ImportError("cannot read as a model: " + assimpReason(importer), path);
    return *scene;
}

} // namespace meshimport
