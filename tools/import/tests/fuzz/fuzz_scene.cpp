// libFuzzer target for the importer's own code after assimp returns: a scene is built from the
// input bytes, of any shape a broken reader might hand over (faces naming vertices that are not
// there, nodes naming meshes that are not there, node trees that meet a node twice or loop,
// missing arrays, coordinates that are not finite), then merged, centred, written as the pair of
// mesh files and loaded back by the viewer's loader.

#include "mesh/Mesh.h"
#include "tests/support/FuzzSupport.h"
#include "tools/import/Fit.h"
#include "tools/import/ImportTypes.h"
#include "tools/import/Merge.h"
#include "tools/import/tests/fuzz/ImportChecks.h"
#include "tools/meshtext/MeshText.h"
#include "tools/pairwriter/MeshPairWriter.h"

#include <assimp/scene.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Mostly small whole numbers, so that meshes have a shape; sometimes any float at all.
float coordinate(FuzzedDataProvider& input) {
    if (input.ConsumeIntegralInRange(0, 7) != 0)
        return float(input.ConsumeIntegralInRange(-16, 16));
    const std::uint32_t bits = input.ConsumeIntegral<std::uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A mesh whose arrays hold what its counts say, but whose faces may name any vertex.
aiMesh* makeMesh(FuzzedDataProvider& input) {
    auto mesh = std::make_unique<aiMesh>();
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = input.ConsumeIntegralInRange(0u, 24u);
    if (mesh->mNumVertices > 0 && input.ConsumeIntegralInRange(0, 15) != 0) {
        mesh->mVertices = new aiVector3D[mesh->mNumVertices];
        for (unsigned int i = 0; i < mesh->mNumVertices; ++i)
            mesh->mVertices[i] = {coordinate(input), coordinate(input), coordinate(input)};
    }
    mesh->mNumFaces = input.ConsumeIntegralInRange(0u, 24u);
    if (mesh->mNumFaces == 0 || input.ConsumeIntegralInRange(0, 15) == 0)
        return mesh.release(); // a count without faces
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
        aiFace& face = mesh->mFaces[f];
        const int shape = input.ConsumeIntegralInRange(0, 15);
        face.mNumIndices = shape < 12 ? 3 : unsigned(shape - 12); // 0, 1, 2 or 3 corners
        if (shape == 15)
            face.mNumIndices = 4;
        if (face.mNumIndices == 0 || input.ConsumeIntegralInRange(0, 31) == 0)
            continue; // corners without an array
        face.mIndices = new unsigned int[face.mNumIndices];
        for (unsigned int i = 0; i < face.mNumIndices; ++i)
            face.mIndices[i] = input.ConsumeIntegralInRange(0, 31) == 0
                                   ? input.ConsumeIntegral<unsigned int>()
                                   : input.ConsumeIntegralInRange(0u, mesh->mNumVertices + 1);
    }
    return mesh.release();
}

// The scene owns its meshes; the nodes are kept here, because a node may be the child of
// several others, or of itself, and the scene would delete it once for each.
struct FuzzedScene {
    aiScene scene;
    std::vector<std::unique_ptr<aiNode>> nodes;

    explicit FuzzedScene(FuzzedDataProvider& input) {
        scene.mNumMeshes = input.ConsumeIntegralInRange(0u, 4u);
        if (scene.mNumMeshes > 0) {
            scene.mMeshes = new aiMesh*[scene.mNumMeshes];
            for (unsigned int m = 0; m < scene.mNumMeshes; ++m)
                scene.mMeshes[m] =
                    input.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : makeMesh(input);
        }
        const int nodeCount = input.ConsumeIntegralInRange(0, 8);
        for (int n = 0; n < nodeCount; ++n)
            nodes.push_back(std::make_unique<aiNode>("node" + std::to_string(n)));
        for (auto& node : nodes)
            fill(*node, input);
        if (!nodes.empty())
            scene.mRootNode = nodes.front().get();
    }

    ~FuzzedScene() {
        scene.mRootNode = nullptr;
        for (auto& node : nodes) {
            delete[] node->mChildren;
            node->mChildren = nullptr;
            node->mNumChildren = 0;
        }
    }

    void fill(aiNode& node, FuzzedDataProvider& input) {
        if (input.ConsumeBool()) {
            ai_real* m = &node.mTransformation.a1;
            for (int i = 0; i < 16; ++i) {
                if (input.ConsumeIntegralInRange(0, 3) == 0)
                    m[i] = coordinate(input);
            }
        }
        node.mNumMeshes = input.ConsumeIntegralInRange(0u, 3u);
        if (node.mNumMeshes > 0 && input.ConsumeIntegralInRange(0, 15) != 0) {
            node.mMeshes = new unsigned int[node.mNumMeshes];
            for (unsigned int i = 0; i < node.mNumMeshes; ++i)
                node.mMeshes[i] = input.ConsumeIntegralInRange(0u, scene.mNumMeshes);
        }
        node.mNumChildren = input.ConsumeIntegralInRange(0u, 3u);
        if (node.mNumChildren > 0) {
            node.mChildren = new aiNode*[node.mNumChildren];
            for (unsigned int i = 0; i < node.mNumChildren; ++i) {
                const size_t pick = input.ConsumeIntegralInRange<size_t>(0, nodes.size());
                node.mChildren[i] = pick < nodes.size() ? nodes[pick].get() : nullptr;
            }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    FuzzedDataProvider input(bytes, size);
    // Now and then a vertex limit small enough to be reached.
    const std::uint64_t maxVertices = input.ConsumeBool() ? input.ConsumeIntegralInRange(0, 40)
                                                          : meshalon_import::viewerVertexLimit;
    const FuzzedScene fuzzed(input);

    meshalon_import::TriangleMesh mesh;
    try {
        mesh = meshalon_import::mergeScene(fuzzed.scene, maxVertices);
        if (mesh.triangles.empty())
            return 0; // the tool stops here: no triangles
        fuzz::check(mesh.vertices.size() <= maxVertices, "more vertices than allowed");
        meshalon_import::normaliseAsWritten(mesh, meshalon_import::Fit::view);
    } catch (const meshalon_import::ImportError&) {
        return 0;
    }
    fuzz::checkWritten(mesh);

    const QString output = fuzz::scratchFolder().filePath("out");
    const pairwriter::PairWriteResult written =
        pairwriter::MeshPairWriter().write(output.toStdString(), mesh.vertices, mesh.triangles);
    fuzz::check(written.status == pairwriter::PairWriteResult::Status::written,
                "the pair could not be written");
    fuzz::checkLoadedBack(mesh, output);
    return 0;
}
