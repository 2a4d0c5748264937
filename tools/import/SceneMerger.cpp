#include "SceneMerger.h"

#include "ImportError.h"

#include <assimp/scene.h>

#include <limits>
#include <string>
#include <unordered_set>
#include <utility>

namespace meshimport {

namespace {

// A node's placement in the scene, in double precision so that deep trees lose nothing
// beyond the float input. Row-major 4 x 4, like aiMatrix4x4.
struct Placement {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    Placement then(const aiMatrix4x4& local) const {
        const double l[4][4] = {{local.a1, local.a2, local.a3, local.a4},
                                {local.b1, local.b2, local.b3, local.b4},
                                {local.c1, local.c2, local.c3, local.c4},
                                {local.d1, local.d2, local.d3, local.d4}};
        Placement result;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k)
                    sum += m[row][k] * l[k][column];
                result.m[row][column] = sum;
            }
        return result;
    }

    meshtext::Point apply(const aiVector3D& v) const {
        const double x = v.x;
        const double y = v.y;
        const double z = v.z;
        const auto row = [&](int r) { return m[r][0] * x + m[r][1] * y + m[r][2] * z + m[r][3]; };
        const double w = row(3);
        // Scene graphs are affine in practice; a projective one is honoured all the same.
        if (w == 1.0)
            return {row(0), row(1), row(2)};
        return {row(0) / w, row(1) / w, row(2) / w};
    }
};

constexpr std::uint32_t notTaken = std::numeric_limits<std::uint32_t>::max();

class Merger {
public:
    explicit Merger(std::uint64_t maxVertices)
        : maxVertices(maxVertices) {}

    void addMesh(const aiMesh& mesh, const Placement& placement) {
        if (mesh.mNumFaces == 0 || mesh.mFaces == nullptr || mesh.mVertices == nullptr)
            return;
        // Which vertex of the result each of this mesh's vertices became, if any yet.
        newIndex.assign(mesh.mNumVertices, notTaken);
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3 || face.mIndices == nullptr)
                continue;
            const unsigned int* corner = face.mIndices;
            for (int i = 0; i < 3; ++i)
                if (corner[i] >= mesh.mNumVertices)
                    throw ImportError("a face refers to vertex " + std::to_string(corner[i]) +
                                      " of a mesh with " + std::to_string(mesh.mNumVertices) +
                                      " vertices");
            if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2])
                continue;
            meshtext::Triangle triangle;
            triangle.a = take(mesh, corner[0], placement);
            triangle.b = take(mesh, corner[1], placement);
            triangle.c = take(mesh, corner[2], placement);
            result.triangles.push_back(triangle);
        }
    }

    TriangleMesh result;

private:
    std::uint32_t take(const aiMesh& mesh, unsigned int index, const Placement& placement) {
        std::uint32_t& taken = newIndex[index];
        if (taken == notTaken) {
            if (result.vertices.size() >= maxVertices)
                throw ImportError("has more than " + std::to_string(maxVertices) +
                                  " vertices in its triangles; the index file can address " +
                                  std::to_string(maxVertices));
            taken = static_cast<std::uint32_t>(result.vertices.size());
            result.vertices.push_back(placement.apply(mesh.mVertices[index]));
        }
        return taken;
    }

    // Never more than the index type holds, whatever the caller asks for.
    const std::uint64_t maxVertices;
    std::vector<std::uint32_t> newIndex;
};

} // namespace

TriangleMesh mergeScene(const aiScene& scene, std::uint64_t maxVertices) {
    if (maxVertices > notTaken)
        maxVertices = notTaken;
    Merger merger(maxVertices);
    if (scene.mRootNode == nullptr)
        return std::move(merger.result);

    // Depth first, children in order, without recursion: a deep tree must not end the program.
    std::vector<std::pair<const aiNode*, Placement>> pending{{scene.mRootNode, Placement{}}};
    std::unordered_set<const aiNode*> visited;
    while (!pending.empty()) {
        const auto [node, parentPlacement] = pending.back();
        pending.pop_back();
        if (!visited.insert(node).second)
            throw ImportError("the scene's node tree reaches node \"" +
                              std::string(node->mName.C_Str()) + "\" twice");
        const Placement placement = parentPlacement.then(node->mTransformation);
        const unsigned int meshCount = node->mMeshes ? node->mNumMeshes : 0;
        for (unsigned int i = 0; i < meshCount; ++i) {
            const unsigned int meshIndex = node->mMeshes[i];
            if (meshIndex >= scene.mNumMeshes || scene.mMeshes == nullptr ||
                scene.mMeshes[meshIndex] == nullptr)
                throw ImportError("node \"" + std::string(node->mName.C_Str()) +
                                  "\" refers to mesh " + std::to_string(meshIndex) +
                                  ", which the scene does not have");
            merger.addMesh(*scene.mMeshes[meshIndex], placement);
        }
        const unsigned int childCount = node->mChildren ? node->mNumChildren : 0;
        for (unsigned int i = childCount; i > 0; --i)
            if (const aiNode* child = node->mChildren[i - 1])
                pending.emplace_back(child, placement);
    }
    return std::move(merger.result);
}

} // namespace meshimport
