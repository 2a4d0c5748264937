#include "tools/import/ModelReader.h"

#include "tools/import/ImportTypes.h"
#include "tools/import/ModelFiles.h"
#include "tools/import/ReadingChild.h"
#include "tools/meshtext/MeshText.h"

#include <assimp/DefaultLogger.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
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

// A file that a reader loads as a model of its own, as a LightWave scene loads its objects, and
// the first error of that load, if it gave no scene.
struct PartLoad {
    std::string name; // as the reader asked for it
    bool failed = false;
    std::string error;
};

// assimp's log, of which only what its batch loader says is kept: the files that a reader loads
// as models of their own (each announced between BEGIN and END EXTERNAL FILE) and whether each
// load logged an error, which a load that gives no scene always does. Nothing is printed.
class PartLoads : public Assimp::Logger {
public:
    const std::vector<PartLoad>& loads() const { return parts; }

    bool attachStream(Assimp::LogStream*, unsigned int) override { return false; }
    bool detachStream(Assimp::LogStream*, unsigned int) override { return false; }

private:
    void OnDebug(const char*) override {}
    void OnVerboseDebug(const char*) override {}
    void OnWarn(const char*) override {}
    void OnInfo(const char* message) override {
        const std::string text = message;
        if (text == "%%% BEGIN EXTERNAL FILE %%%")
            announced = true;
        else if (announced && text.rfind("File: ", 0) == 0) {
            announced = false;
            open.push_back(parts.size());
            parts.push_back(PartLoad{text.substr(6), false, {}});
        } else if (text == "%%% END EXTERNAL FILE %%%" && !open.empty())
            open.pop_back();
    }
    void OnError(const char* message) override {
        if (open.empty())
            return;
        PartLoad& part = parts[open.back()];
        if (!part.failed)
            part.error = message;
        part.failed = true;
    }

    std::vector<PartLoad> parts;
    std::vector<std::size_t> open; // loads within loads: a scene naming a scene
    bool announced = false;
};

// A part of the scene that a reader loads as a model of its own and that gave nothing: the
// scene would be read without it, or with a placeholder in its place.
std::string lostPartReason(const PartLoad& part, const ModelFiles& files) {
    const std::string path = files.pathOf(part.name);
    if (files.isLeftOut(path))
        return files.refusalOf(path);
    if (files.wasOpened(path))
        return "names " + path + ", a part of the scene, which cannot be read: " + part.error;
    return "names " + path + ", a part of the scene, which is not there";
}

// What a model that is not a regular file is instead, for the refusal.
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

// Fails early, with the system's own reason, where assimp would only say "unable to open"; and
// at once, where a FIFO would hold the open until a writer came and a device might never end.
void checkReadable(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throw ImportError(std::string("cannot open: ") + std::strerror(errno), path);
    if (!S_ISREG(status.st_mode))
        throw ImportError(std::string("is ") + kindOf(status.st_mode) + ", not a model file", path);
    // Without waiting, should it have become a FIFO since; the reader opens it again as a file.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0)
        throw ImportError(std::string("cannot open: ") + std::strerror(errno), path);
    char first = 0;
    const ssize_t read = ::pread(file, &first, 1, 0);
    ::close(file);
    if (read == 0)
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

// Faces that are the model's own: an incomplete scene's meshes are assimp's placeholders.
bool hasOwnFaces(const aiScene& scene) {
    return (scene.mFlags & AI_SCENE_FLAGS_INCOMPLETE) == 0 && hasFaces(scene);
}

// A motion file (BVH) holds a skeleton and its animation, no mesh; assimp is asked for no
// placeholder mesh of the skeleton, and a reader that makes one anyway marks the scene
// incomplete.
bool onlyMotion(const aiScene& scene) {
    return scene.mNumAnimations > 0 &&
           (scene.mNumMeshes == 0 || (scene.mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0);
}

// At least one face of three or more corners, and every corner of those faces finite.
void checkFaces(const aiScene& scene, const std::string& path) {
    if (onlyMotion(scene))
        throw ImportError(onlyMotionReason, path);
    if (!hasOwnFaces(scene))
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

ModelReader::ModelReader(bool outsideAllowed)
    : allowOutside(outsideAllowed) {
    // The importer deletes it when it goes.
    importer.SetProgressHandler(new CountedSteps);
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, componentsDropped);
    // A skeleton drawn as a mesh is not the model's geometry.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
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
    std::vector<PartLoad> loads;
    const aiScene* scene = nullptr;
    {
        // assimp's log for the read, which assimp deletes when it is replaced.
        struct InstalledLog {
            PartLoads* log = new PartLoads;
            InstalledLog() { Assimp::DefaultLogger::set(log); }
            ~InstalledLog() { Assimp::DefaultLogger::set(nullptr); }
        } installed;
        scene = importer.ReadFile(resolved, 0);
        loads = installed.log->loads();
    }
    // A file that could not be kept inside, whatever it is for.
    if (files->refusedUnchecked())
        throw ImportError(files->refusal(), path);
    // A part of the scene that gave nothing: the scene is not the model.
    for (const PartLoad& part : loads)
        if (part.failed)
            throw ImportError(lostPartReason(part, *files), path);
    // Whatever the reader made of the files it could not open: without geometry, the refusal.
    if (!files->refusal().empty() && (scene == nullptr || !hasOwnFaces(*scene)))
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
