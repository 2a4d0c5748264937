#include "tools/import/Merge.h"

#include "tools/import/ImportTypes.h"
#include "tools/import/ReadingChild.h"
#include "tools/import/Weld.h"

#include <assimp/scene.h>
#include <meshoptimizer.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>

namespace meshalon_import {

namespace {

// A node's placement in the scene, in double precision so that deep trees lose nothing
// beyond the float input.
using Placement = aiMatrix4x4t<double>;

meshtext::Point placed(const Placement& m, const aiVector3D& v) {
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

constexpr std::uint32_t notTaken = std::numeric_limits<std::uint32_t>::max();

// Faces between two calls of SharedProgress::advance.
constexpr unsigned int facesPerStep = 1u << 16;

bool samePosition(const meshtext::Point& a, const meshtext::Point& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The weld joins vertices equal bit for bit, where the merge joins positions that compare
// equal: -0 becomes 0, and a coordinate that is not a number, which equals nothing, carries a
// number of its own, so that no two are alike. Its text stays "nan" or "-nan".
meshtext::Point weldable(meshtext::Point p, std::uint64_t number) {
    for (double* coordinate : {&p.x, &p.y, &p.z}) {
        *coordinate += 0.0;
        if (std::isnan(*coordinate)) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, coordinate, sizeof bits);
            // Sign, exponent and quiet bit kept; 2^51 numbers.
            bits =
                (bits & 0xfff8000000000000u) | 0x0008000000000000u | (number & 0x0007ffffffffffffu);
            std::memcpy(coordinate, &bits, sizeof bits);
        }
    }
    return p;
}

// The mesh's vertices in kinds, those given bit for bit alike, each numbered by its first. A
// mesh with more vertices than faces gives its triangles corners of their own (STL gives each
// triangle three): placing and welding every one of them would cost more than this look. The
// other meshes, and those with a coordinate that is not a number (which makes its vertex like
// no other), are left to the weld, each vertex a kind of its own.
struct Kinds {
    std::vector<unsigned int> of; // nothing: each vertex a kind of its own
    std::size_t count = 0;
    bool withMinusZero = false; // -0 and 0 are two kinds but one place
};

Kinds kindsOf(const aiMesh& mesh) {
    Kinds kinds;
    const std::size_t count = mesh.mNumVertices;
    kinds.count = count;
    const aiVector3D* vertices = mesh.mVertices;
    if (count <= mesh.mNumFaces || std::any_of(vertices, vertices + count, [](const aiVector3D& v) {
            return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
        }))
        return kinds;
    kinds.withMinusZero = std::any_of(vertices, vertices + count, [](const aiVector3D& v) {
        return (v.x == 0 && std::signbit(v.x)) || (v.y == 0 && std::signbit(v.y)) ||
               (v.z == 0 && std::signbit(v.z));
    });
    kinds.of.resize(count);
    kinds.count = meshopt_generateVertexRemap(kinds.of.data(), nullptr, count, vertices, count,
                                              sizeof(aiVector3D));
    return kinds;
}

class Merger {
public:
    Merger(std::uint64_t vertexLimit, MergeWork* mergeWork)
        : maxVertices(vertexLimit)
        , work(mergeWork) {}

    void addMesh(const aiMesh& mesh, const Placement& placement) {
        if (mesh.mNumFaces == 0 || mesh.mFaces == nullptr || mesh.mVertices == nullptr)
            return;
        const Kinds kinds = kindsOf(mesh);
        const std::vector<unsigned int>& kind = kinds.of;
        // Which vertex of the result each kind of this mesh's vertices became, if any yet.
        newIndex.assign(kinds.count, notTaken);
        const std::size_t before = result.vertices.size();
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            if (f % facesPerStep == 0)
                SharedProgress::advance();
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3 || face.mIndices == nullptr)
                continue;
            const unsigned int* corner = face.mIndices;
            unsigned int kindOf[3];
            meshtext::Point position[3];
            for (int i = 0; i < 3; ++i) {
                if (corner[i] >= mesh.mNumVertices)
                    refuse("a face refers to vertex " + std::to_string(corner[i]) +
                           " of a mesh with " + std::to_string(mesh.mNumVertices) + " vertices");
                kindOf[i] = kind.empty() ? corner[i] : kind[corner[i]];
                const std::uint32_t taken = newIndex[kindOf[i]];
                position[i] = taken == notTaken ? placed(placement, mesh.mVertices[corner[i]])
                                                : result.vertices[taken];
            }
            // Two corners in one place, in this mesh or after placing: no face.
            if (samePosition(position[0], position[1]) || samePosition(position[1], position[2]) ||
                samePosition(position[0], position[2]))
                continue;
            meshtext::Triangle triangle;
            triangle.a = take(kindOf[0], position[0]);
            triangle.b = take(kindOf[1], position[1]);
            triangle.c = take(kindOf[2], position[2]);
            result.triangles.push_back(triangle);
        }
        // Kinds placed as they are stay apart: the first mesh so placed is joined already.
        if (before == 0 && !kind.empty() && !kinds.withMinusZero && placement == Placement())
            joined();
        // Joined whenever the vertices have doubled, so that a mesh placed many times in one
        // place is held about once. A join goes over the vertices and only the triangles added
        // since the last, so that joining often costs no more than joining seldom.
        if (result.vertices.size() >= 2 * joinedCount)
            join();
    }

    // Ends the merge: every vertex in one place one vertex.
    TriangleMesh done() {
        join();
        return std::move(result);
    }

    // The scene is broken here; but where the vertices had already passed the limit, that is
    // what the merge meets first.
    [[noreturn]] void refuse(const std::string& reason) {
        join();
        throw ImportError(reason);
    }

private:
    // The vertex of the result for this kind of the mesh's vertices, made if there is none yet.
    std::uint32_t take(unsigned int kind, const meshtext::Point& position) {
        std::uint32_t& taken = newIndex[kind];
        if (taken != notTaken)
            return taken;
        if (result.vertices.size() >= notTaken)
            tooMany();
        taken = static_cast<std::uint32_t>(result.vertices.size());
        result.vertices.push_back(weldable(position, ++taking));
        return taken;
    }

    void join() {
        if (result.vertices.size() == joinedCount)
            return;
        if (work != nullptr) {
            ++work->joins;
            work->vertices += result.vertices.size();
            work->corners += 3 * (result.triangles.size() - joinedTriangles);
        }
        joinIdentical(result, joinedTriangles);
        joined();
    }

    // Every vertex so far is distinct, and so every triangle's corners are final.
    void joined() {
        joinedCount = result.vertices.size();
        joinedTriangles = result.triangles.size();
        if (joinedCount > maxVertices)
            tooMany();
    }

    [[noreturn]] void tooMany() const {
        throw ImportError("has more than " + std::to_string(maxVertices) +
                          " vertices in its triangles; the index file can address " +
                          std::to_string(maxVertices));
    }

    TriangleMesh result;
    std::size_t joinedCount = 0;
    std::size_t joinedTriangles = 0;
    std::uint64_t taking = 0;
    // Never more than the index type holds, whatever the caller asks for.
    const std::uint64_t maxVertices;
    MergeWork* const work;
    std::vector<std::uint32_t> newIndex;
};

} // namespace

TriangleMesh mergeScene(const aiScene& scene, std::uint64_t maxVertices, MergeWork* work) {
    if (maxVertices > notTaken)
        maxVertices = notTaken;
    Merger merger(maxVertices, work);
    if (scene.mRootNode == nullptr)
        return merger.done();

    // Depth first, children in order, without recursion: a deep tree must not end the program.
    std::vector<std::pair<const aiNode*, Placement>> pending{{scene.mRootNode, Placement{}}};
    std::unordered_set<const aiNode*> visited;
    while (!pending.empty()) {
        const auto [node, parentPlacement] = pending.back();
        pending.pop_back();
        if (!visited.insert(node).second)
            merger.refuse("the scene's node tree reaches node \"" +
                          std::string(node->mName.C_Str()) + "\" twice");
        const Placement placement = parentPlacement * Placement(node->mTransformation);
        const unsigned int meshCount = node->mMeshes ? node->mNumMeshes : 0;
        for (unsigned int i = 0; i < meshCount; ++i) {
            const unsigned int meshIndex = node->mMeshes[i];
            if (meshIndex >= scene.mNumMeshes || scene.mMeshes == nullptr ||
                scene.mMeshes[meshIndex] == nullptr)
                merger.refuse("node \"" + std::string(node->mName.C_Str()) + "\" refers to mesh " +
                              std::to_string(meshIndex) + ", which the scene does not have");
            merger.addMesh(*scene.mMeshes[meshIndex], placement);
        }
        const unsigned int childCount = node->mChildren ? node->mNumChildren : 0;
        for (unsigned int i = childCount; i > 0; --i)
            if (const aiNode* child = node->mChildren[i - 1])
                pending.emplace_back(child, placement);
    }
    return merger.done();
}

} // namespace meshalon_import
