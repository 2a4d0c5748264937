#include "ModelReader.h"

#include "ImportError.h"
#include "MeshText.h"
#include "SharedProgress.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/IOStream.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

namespace meshimport {

namespace {

// Everything but the positions, which is all the viewer uses: the memory goes before the
// later steps copy it.
constexpr int componentsDropped =
    aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS | aiComponent_COLORS |
    aiComponent_TEXCOORDS | aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS |
    aiComponent_TEXTURES | aiComponent_LIGHTS | aiComponent_CAMERAS | aiComponent_MATERIALS;

// Corners are joined by position, and collapsed triangles dropped, in the merge: across
// meshes, exactly, and in one pass, where assimp's steps would work per mesh, within a fixed
// distance of 1e-5 (a whole small model) and with copies of every mesh.
constexpr unsigned int steps =
    aiProcess_RemoveComponent | aiProcess_Triangulate | aiProcess_ValidateDataStructure;

// A file read with progress counted: only bytes beyond the furthest read so far, so that a
// reader going over the same bytes again and again (one of assimp's endless loops) makes none.
class CountedFile : public Assimp::IOStream {
public:
    CountedFile(Assimp::IOStream* file, std::size_t& furthest)
        : file(file)
        , furthest(furthest) {}
    ~CountedFile() override { delete file; }

    size_t Read(void* buffer, size_t size, size_t count) override {
        const size_t read = file->Read(buffer, size, count);
        if (file->Tell() > furthest) {
            furthest = file->Tell();
            SharedProgress::advance();
        }
        return read;
    }
    size_t Write(const void* buffer, size_t size, size_t count) override {
        return file->Write(buffer, size, count);
    }
    aiReturn Seek(size_t offset, aiOrigin origin) override { return file->Seek(offset, origin); }
    size_t Tell() const override { return file->Tell(); }
    size_t FileSize() const override { return file->FileSize(); }
    void Flush() override { file->Flush(); }

private:
    Assimp::IOStream* file;
    std::size_t& furthest;
};

class CountedFiles : public Assimp::DefaultIOSystem {
public:
    explicit CountedFiles(ModelReader::FilesOpened filesOpened)
        : filesOpened(std::move(filesOpened)) {}

    Assimp::IOStream* Open(const char* path, const char* mode) override {
        Assimp::IOStream* file = DefaultIOSystem::Open(path, mode);
        if (file == nullptr)
            return nullptr;
        const auto [furthest, first] = furthestRead.try_emplace(path, 0);
        if (first) {
            bytes += file->FileSize();
            if (filesOpened)
                filesOpened(bytes, int(furthestRead.size()));
        }
        return new CountedFile(file, furthest->second);
    }
    void Close(Assimp::IOStream* file) override { delete file; }

private:
    ModelReader::FilesOpened filesOpened;
    std::map<std::string, std::size_t> furthestRead;
    std::uint64_t bytes = 0;
};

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
                    throw ImportError(notFiniteReason(meshtext::vertexLine({v.x, v.y, v.z})), path);
            }
        }
    }
    if (!anyFace)
        throw ImportError(noTrianglesReason, path);
}

} // namespace

ModelReader::ModelReader(FilesOpened filesOpened) {
    // The importer deletes both when it goes.
    importer.SetIOHandler(new CountedFiles(std::move(filesOpened)));
    importer.SetProgressHandler(new CountedSteps);
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, componentsDropped);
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
