/*
 * Flattens a scene's node tree into one triangle list over one vertex list. mergeScene walks the
 * nodes with a stack of its own, multiplies each node's transformation onto its parent's, and
 * hands the meshes a node refers to, with that placement, to a single Merger. The Merger places
 * the corners, drops faces that collapse and numbers vertices by first use, so that equal
 * positions share one vertex even across meshes and nodes. A reference to a vertex or mesh that
 * does not exist, a node reached twice or too many vertices throws an ImportError, and no partial
 * mesh comes back.
 */
#include "tools/import/SceneMerger.h"

#include "tools/import/ImportError.h"
#include "tools/import/SharedProgress.h"

#include <assimp/scene.h>

#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace meshalon_import {

namespace {

// A node's placement in the scene, in double precision so that deep trees lose nothing
// beyond the float input. Row-major 4 x 4, like aiMatrix4x4.
struct Placement {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    // Parent times local: points are column vectors, so the node's own matrix acts first. With a
    // parent that moves x by 10 and a local that scales by 2, x = 1 becomes 12.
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

// Marks a vertex that has no number yet. mergeScene caps the vertex count at this value, so the
// highest real number stays one below it.
constexpr std::uint32_t notTaken = std::numeric_limits<std::uint32_t>::max();

// Faces between two calls of SharedProgress::advance.
constexpr unsigned int facesPerStep = 1u << 16;

bool samePosition(const meshtext::Point& a, const meshtext::Point& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

std::uint64_t bitsOf(double value) {
    value += 0.0; // -0 into 0, which compares equal to it
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Must give equal hashes for points that SamePosition calls equal, which is why it takes the bits
// only after bitsOf has folded the two zeros together.
struct PositionHash {
    std::size_t operator()(const meshtext::Point& p) const {
        std::uint64_t h = bitsOf(p.x) * 0x9e3779b97f4a7c15u;
        h = (h ^ (h >> 29) ^ bitsOf(p.y)) * 0xbf58476d1ce4e5b9u;
        h = (h ^ (h >> 32) ^ bitsOf(p.z)) * 0x94d049bb133111ebu;
        return std::size_t(h ^ (h >> 31));
    }
};

struct SamePosition {
    bool operator()(const meshtext::Point& a, const meshtext::Point& b) const {
        return samePosition(a, b);
    }
};

class Merger {
public:
    explicit Merger(std::uint64_t maxVertices)
        : maxVertices(maxVertices) {}

    // Appends one placed copy of mesh; a mesh that two nodes refer to comes through here twice.
    void addMesh(const aiMesh& mesh, const Placement& placement) {
        if (mesh.mNumFaces == 0 || mesh.mFaces == nullptr || mesh.mVertices == nullptr)
            return;
        // Which vertex of the result each of this mesh's vertices became, if any yet.
        newIndex.assign(mesh.mNumVertices, notTaken);
        vertexAt.reserve(vertexAt.size() + mesh.mNumVertices / 2);
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            if (f % facesPerStep == 0)
                SharedProgress::advance();
            const aiFace& face = mesh.mFaces[f];
            // Points, lines and polygons of more than three corners add nothing.
            if (face.mNumIndices != 3 || face.mIndices == nullptr)
                continue;
            const unsigned int* corner = face.mIndices;
            meshtext::Point position[3];
            // All three corners are placed before any is taken: a face dropped below then leaves
            // no vertex behind that no triangle uses.
            for (int i = 0; i < 3; ++i) {
                if (corner[i] >= mesh.mNumVertices)
                    throw ImportError("a face refers to vertex " + std::to_string(corner[i]) +
                                      " of a mesh with " + std::to_string(mesh.mNumVertices) +
                                      " vertices");
                const std::uint32_t taken = newIndex[corner[i]];
                position[i] = taken == notTaken ? placement.apply(mesh.mVertices[corner[i]])
                                                : result.vertices[taken];
            }
            // Two corners in one place, in this mesh or after placing: no face.
            if (samePosition(position[0], position[1]) || samePosition(position[1], position[2]) ||
                samePosition(position[0], position[2]))
                continue;
            meshtext::Triangle triangle;
            // The order of these calls sets the numbering: as the first faces of a scene, (5, 2,
            // 7) and (2, 7, 9) at four distinct positions become (0, 1, 2) and (1, 2, 3).
            triangle.a = take(corner[0], position[0]);
            triangle.b = take(corner[1], position[1]);
            triangle.c = take(corner[2], position[2]);
            result.triangles.push_back(triangle);
        }
    }

    TriangleMesh result;

private:
    // The vertex of the result at that position, made if there is none yet.
    std::uint32_t take(unsigned int index, const meshtext::Point& position) {
        // A reference, so that each assignment below also records the number for the next face
        // with this corner.
        std::uint32_t& taken = newIndex[index];
        if (taken != notTaken)
            return taken;
        const auto found = vertexAt.find(position);
        if (found != vertexAt.end())
            return taken = found->second;
        // Checked only when a new vertex is needed: with a limit of 3, a fourth distinct position
        // throws, while more faces over the first three still pass.
        if (result.vertices.size() >= maxVertices)
            throw ImportError("has more than " + std::to_string(maxVertices) +
                              " vertices in its triangles; the index file can address " +
                              std::to_string(maxVertices));
        taken = static_cast<std::uint32_t>(result.vertices.size());
        result.vertices.push_back(position);
        vertexAt.emplace(position, taken);
        return taken;
    }

    // Never more than the index type holds, whatever the caller asks for.
    const std::uint64_t maxVertices;
    // Holds for one addMesh call, since it is indexed by that mesh's own vertex numbers; vertexAt
    // lasts for the whole merge and is what joins meshes.
    std::vector<std::uint32_t> newIndex;
    std::unordered_map<meshtext::Point, std::uint32_t, PositionHash, SamePosition> vertexAt;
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
        // Copied out, since pop_back destroys the element.
        const auto [node, parentPlacement] = pending.back();
        pending.pop_back();
        // A cycle would otherwise keep this loop going for ever, and a shared node would be placed
        // twice.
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
        // Pushed last to first, as the stack hands back the latest: children A, B, C go in as C,
        // B, A, and A's whole subtree is done before B.
        for (unsigned int i = childCount; i > 0; --i)
            if (const aiNode* child = node->mChildren[i - 1])
                pending.emplace_back(child, placement);
    }
    return std::move(merger.result);
}

} // namespace meshalon_import
