// mergeScene on scenes built in memory, the way assimp (or a fuzzer) hands them over.

#include "tools/import/ImportTypes.h"
#include "tools/import/Merge.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

using meshalon_import::ImportError;
using meshalon_import::mergeScene;
using meshalon_import::TriangleMesh;

// Builds a mesh whose faces are lists of vertex indices, copied without a check against the vertex
// count, so a test can hand over a face that points past the end. The arrays come from new[]
// because aiMesh and aiFace free them with delete[]; the caller passes the mesh on to makeScene,
// whose scene then owns it.
aiMesh* makeMesh(const std::vector<aiVector3D>& vertices,
                 const std::vector<std::vector<unsigned int>>& faces) {
    auto* mesh = new aiMesh;
    mesh->mNumVertices = static_cast<unsigned int>(vertices.size());
    mesh->mVertices = new aiVector3D[vertices.size()];
    std::copy(vertices.begin(), vertices.end(), mesh->mVertices);
    mesh->mNumFaces = static_cast<unsigned int>(faces.size());
    mesh->mFaces = new aiFace[faces.size()];
    for (std::size_t f = 0; f < faces.size(); ++f) {
        // A reference, since aiFace owns its index array: the indices must be written into the
        // mesh's own face and not into a copy.
        aiFace& face = mesh->mFaces[f];
        face.mNumIndices = static_cast<unsigned int>(faces[f].size());
        face.mIndices = new unsigned int[faces[f].size()];
        std::copy(faces[f].begin(), faces[f].end(), face.mIndices);
    }
    return mesh;
}

// Builds a node that places meshes by their index in the scene's mesh array. The indices are not
// checked, and several nodes may name the same one. The new node takes over the children, so a
// child must not be handed to a second parent: destroying the tree would free it twice.
aiNode* makeNode(const aiMatrix4x4& transform, const std::vector<unsigned int>& meshes,
                 const std::vector<aiNode*>& children = {}) {
    auto* node = new aiNode("node");
    node->mTransformation = transform;
    node->mNumMeshes = static_cast<unsigned int>(meshes.size());
    node->mMeshes = new unsigned int[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), node->mMeshes);
    // addChildren copies the pointers into an array of the node's own and sets each child's
    // parent. It takes a non-const array, hence the cast; the vector itself is not changed.
    if (!children.empty())
        node->addChildren(static_cast<unsigned int>(children.size()),
                          const_cast<aiNode**>(children.data()));
    return node;
}

// Hands the node tree and the meshes to a scene whose destructor frees them all. A mesh is listed
// here once, however many nodes place it, and its position in the list is the index that makeNode
// takes.
std::unique_ptr<aiScene> makeScene(aiNode* root, const std::vector<aiMesh*>& meshes) {
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = root;
    scene->mNumMeshes = static_cast<unsigned int>(meshes.size());
    scene->mMeshes = new aiMesh*[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), scene->mMeshes);
    return scene;
}

// The assimp matrix builders fill the matrix passed to them and return a reference to it, so
// returning by value copies the result out before the local goes away. The same holds for the two
// helpers below.
aiMatrix4x4 translation(float x, float y, float z) {
    aiMatrix4x4 m;
    return aiMatrix4x4::Translation(aiVector3D(x, y, z), m);
}

aiMatrix4x4 scaling(float s) {
    aiMatrix4x4 m;
    return aiMatrix4x4::Scaling(aiVector3D(s, s, s), m);
}

// Takes (x, y, z) to (-y, x, z), but only nearly: the cosine of the rounded angle is not exactly
// 0. Tests that use it therefore compare with a tolerance.
aiMatrix4x4 quarterTurnAboutZ() {
    aiMatrix4x4 m;
    return aiMatrix4x4::RotationZ(static_cast<float>(3.14159265358979 / 2), m);
}

// The first corner has three different non-zero coordinates, so a mix-up of axes or a transform
// applied in the wrong order shows in it. It is also the first corner used, which makes it vertex
// 0 of the merged mesh.
aiMesh* oneTriangle() {
    return makeMesh({{1, 2, 3}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
}

// One chain of nested nodes and the position it must give the first corner of oneTriangle. The
// chain needs at least one matrix, because the last one belongs to the node with the mesh.
struct PlacementCase {
    const char* name;
    std::vector<aiMatrix4x4> chain; // from the root down to the node with the mesh
    meshtext::Point firstVertex;    // where (1, 2, 3) ends up
};

class NodePlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(NodePlacement, AppliesTheTransformsOfTheNodeAndAllItsAncestors) {
    const auto& chain = GetParam().chain;
    aiNode* node = makeNode(chain.back(), {0});
    // Wraps the tree from the inside out: the last matrix is already in the innermost node, so the
    // loop starts one before it and ends with the root. A chain of one matrix skips the loop, and
    // the node with the mesh is itself the root.
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it)
        node = makeNode(*it, {}, {node});
    const auto scene = makeScene(node, {oneTriangle()});

    const TriangleMesh merged = mergeScene(*scene);

    // A fatal check, because the lines below index into the vertices. The same pattern guards the
    // other tests that read single vertices or triangles.
    ASSERT_EQ(merged.vertices.size(), 3u);
    const meshtext::Point expected = GetParam().firstVertex;
    EXPECT_NEAR(merged.vertices[0].x, expected.x, 1e-6);
    EXPECT_NEAR(merged.vertices[0].y, expected.y, 1e-6);
    EXPECT_NEAR(merged.vertices[0].z, expected.z, 1e-6);
}

// Transforms apply from the innermost node outwards. In ThreeLevels, (1, 2, 3) moves to (1, 2, 4),
// doubles to (2, 4, 8) and moves to (3, 4, 8). TurnedParentOfMovedChild first moves it to (2, 2,
// 3), and the turn then gives (-2, 2, 3).
INSTANTIATE_TEST_SUITE_P(
    Chains, NodePlacement,
    testing::Values(
        PlacementCase{"Identity", {aiMatrix4x4()}, {1, 2, 3}},
        PlacementCase{"RootTranslation", {translation(10, 0, 0)}, {11, 2, 3}},
        // The parent's scale applies to the child's translation too.
        PlacementCase{"ScaledParentOfMovedChild", {scaling(2), translation(0, 3, 0)}, {2, 10, 6}},
        // ... but the child's scale does not reach the parent's translation.
        PlacementCase{"MovedParentOfScaledChild", {translation(10, 0, 0), scaling(2)}, {12, 4, 6}},
        PlacementCase{
            "TurnedParentOfMovedChild", {quarterTurnAboutZ(), translation(1, 0, 0)}, {-2, 2, 3}},
        PlacementCase{
            "ThreeLevels", {translation(1, 0, 0), scaling(2), translation(0, 0, 1)}, {3, 4, 8}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// The second node moves its copy by 5 in y, which keeps its corners clear of the first copy's, so
// nothing is joined and 2 * 3 vertices remain. Vertex 3 is then (1, 2 + 5, 3), and the second
// triangle must refer to 3, 4 and 5, not repeat 0, 1 and 2.
TEST(MergeScene, TakesAMeshOnceForEveryNodeThatPlacesIt) {
    aiNode* root = makeNode(aiMatrix4x4(), {},
                            {makeNode(aiMatrix4x4(), {0}), makeNode(translation(0, 5, 0), {0})});
    const auto scene = makeScene(root, {oneTriangle()});

    const TriangleMesh merged = mergeScene(*scene);

    ASSERT_EQ(merged.vertices.size(), 6u);
    ASSERT_EQ(merged.triangles.size(), 2u);
    EXPECT_EQ(merged.vertices[3].y, 7.0);
    const meshtext::Triangle second = merged.triangles[1];
    EXPECT_EQ(std::vector<std::uint32_t>({second.a, second.b, second.c}),
              std::vector<std::uint32_t>({3, 4, 5}));
}

// Each mesh lies at a z of its own, which tells the meshes apart in the result and keeps their
// corners from joining. The root names mesh 1 before mesh 0, so the expected order 10, 0, 20
// follows the node's list and then the child, not the order of meshes in the scene.
TEST(MergeScene, FollowsTheMeshesOfANodeAndItsChildrenInOrder) {
    aiMesh* first = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    aiMesh* second = makeMesh({{0, 0, 10}, {1, 0, 10}, {0, 1, 10}}, {{0, 1, 2}});
    aiMesh* third = makeMesh({{0, 0, 20}, {1, 0, 20}, {0, 1, 20}}, {{0, 1, 2}});
    aiNode* root = makeNode(aiMatrix4x4(), {1, 0}, {makeNode(aiMatrix4x4(), {2})});
    const auto scene = makeScene(root, {first, second, third});

    const TriangleMesh merged = mergeScene(*scene);

    ASSERT_EQ(merged.vertices.size(), 9u);
    EXPECT_EQ(merged.vertices[0].z, 10.0);
    EXPECT_EQ(merged.vertices[3].z, 0.0);
    EXPECT_EQ(merged.vertices[6].z, 20.0);
}

TEST(MergeScene, KeepsTrianglesOnlyAndOnlyTheVerticesTheyUse) {
    // A point, a line, a quad and a triangle with a repeated corner are no triangles of the
    // mesh; vertices 0, 1 and 2 are used by nothing else.
    aiMesh* mesh =
        makeMesh({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 0, 0}, {4, 0, 0}, {5, 1, 0}, {6, 1, 1}},
                 {{0}, {1, 2}, {3, 4, 5}, {0, 1, 2, 3}, {5, 5, 6}, {6, 4, 3}});
    const auto scene = makeScene(makeNode(aiMatrix4x4(), {0}), {mesh});

    const TriangleMesh merged = mergeScene(*scene);

    // Vertices are numbered in the order the kept triangles first use them.
    ASSERT_EQ(merged.vertices.size(), 4u);
    // The x of each source vertex equals its index, so these values show which vertices were kept:
    // 3, 4 and 5 from the first kept face, then 6 from the last. That face, {6, 4, 3}, therefore
    // becomes {3, 1, 0}.
    EXPECT_EQ(merged.vertices[0].x, 3.0);
    EXPECT_EQ(merged.vertices[1].x, 4.0);
    EXPECT_EQ(merged.vertices[2].x, 5.0);
    EXPECT_EQ(merged.vertices[3].x, 6.0);
    ASSERT_EQ(merged.triangles.size(), 2u);
    const meshtext::Triangle last = merged.triangles[1];
    EXPECT_EQ(std::vector<std::uint32_t>({last.a, last.b, last.c}),
              std::vector<std::uint32_t>({3, 1, 0}));
}

TEST(MergeScene, ASceneWithoutTrianglesGivesAnEmptyMesh) {
    // A default aiScene has a null root node. That counts as an empty scene, not as an error.
    aiScene noRoot;
    EXPECT_TRUE(mergeScene(noRoot).triangles.empty());

    // Here a node does place a mesh, but its only face is a line. Its two vertices must go as
    // well, since no triangle uses them.
    const auto onlyLines =
        makeScene(makeNode(aiMatrix4x4(), {0}), {makeMesh({{0, 0, 0}, {1, 1, 1}}, {{0, 1}})});
    const TriangleMesh merged = mergeScene(*onlyLines);
    EXPECT_TRUE(merged.triangles.empty());
    EXPECT_TRUE(merged.vertices.empty());
}

TEST(MergeScene, JoinsVerticesInTheSamePlaceWhateverMeshOrNodeTheyCameFrom) {
    // Two triangles that share an edge, each a mesh of its own; the second placed once more,
    // moved by -1 in x so that it shares two corners with the first; and a third mesh whose
    // triangle its node squashes into a line.
    aiMesh* first = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    aiMesh* second = makeMesh({{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}});
    aiMesh* flat = makeMesh({{0, 0, 0}, {0, 0, 0.5f}, {0, 1, 0}}, {{0, 1, 2}});
    aiMatrix4x4 squash;
    squash.c3 = 0; // z to 0: the flat mesh's first two corners meet
    // The order of the children fixes the numbering. The unmoved second mesh finds (1,0,0) and
    // (0,1,0) as 1 and 2 and adds (1,1,0) as 3, giving {1, 3, 2}. The moved copy finds (0,0,0) and
    // (0,1,0) and adds vertex 4, giving {0, 2, 4}. The squashed triangle has two equal corners and
    // is dropped, which leaves three triangles.
    aiNode* root = makeNode(aiMatrix4x4(), {0},
                            {makeNode(aiMatrix4x4(), {1}), makeNode(translation(-1, 0, 0), {1}),
                             makeNode(squash, {2})});
    const auto scene = makeScene(root, {first, second, flat});

    const TriangleMesh merged = mergeScene(*scene);

    // (0,0,0) (1,0,0) (0,1,0) (1,1,0), then (0,0,0) and (0,1,0) again from the moved copy,
    // with (-1,1,0) new.
    ASSERT_EQ(merged.vertices.size(), 5u);
    ASSERT_EQ(merged.triangles.size(), 3u);
    const auto corners = [](const meshtext::Triangle& t) {
        return std::vector<std::uint32_t>{t.a, t.b, t.c};
    };
    // The parentheses around the expected vector keep the preprocessor from splitting the braced
    // list at its commas into extra macro arguments.
    EXPECT_EQ(corners(merged.triangles[0]), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(corners(merged.triangles[1]), (std::vector<std::uint32_t>{1, 3, 2}));
    EXPECT_EQ(corners(merged.triangles[2]), (std::vector<std::uint32_t>{0, 2, 4}));
    EXPECT_EQ(merged.vertices[4].x, -1.0);
}

// The two zeros compare equal although their bits differ, so vertices must be matched by value.
// The second triangle shares its first corner with the origin and its second with (0,1,0), and
// adds only (-1,0,0): 3 + 1 = 4.
TEST(MergeScene, TakesMinusZeroAndZeroForOnePlace) {
    aiMesh* first = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    aiMesh* second = makeMesh({{-0.0f, -0.0f, -0.0f}, {0, 1, 0}, {-1, 0, 0}}, {{0, 1, 2}});
    const auto scene = makeScene(makeNode(aiMatrix4x4(), {0, 1}), {first, second});

    EXPECT_EQ(mergeScene(*scene).vertices.size(), 4u);
}

// Instances of one triangle, as a glTF of many nodes gives them: all in one place, or each
// moved along x. Joined as they come, one place costs no more than places apart: before, each
// join renumbered every triangle so far, and a few thousand instances in one place cost
// millions of corners (300,000 took over two minutes).
struct InstancesCase {
    const char* name;
    bool inOnePlace;
    // Distinct vertices expected after the merge.
    std::size_t vertices;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case by name in its
// output; without it, the struct would appear as a dump of its bytes.
void PrintTo(const InstancesCase& instances, std::ostream* out) {
    *out << instances.name;
}

class Instances : public testing::TestWithParam<InstancesCase> {};

constexpr unsigned int instanceCount = 4000;

// Places one triangle instanceCount times under a single root and returns the work counters that
// mergeScene fills in; the mesh itself goes out through merged. Apart means 10 units in x for each
// instance, while the triangle is 1 wide, so no corners of neighbours meet.
meshalon_import::MergeWork mergeInstances(bool inOnePlace, TriangleMesh& merged) {
    std::vector<aiNode*> nodes;
    for (unsigned int i = 0; i < instanceCount; ++i)
        nodes.push_back(
            makeNode(inOnePlace ? aiMatrix4x4() : translation(10.0f * float(i), 0, 0), {0}));
    const auto scene = makeScene(makeNode(aiMatrix4x4(), {}, nodes), {oneTriangle()});
    meshalon_import::MergeWork work;
    // The default vertex limit is spelled out only because the counters come after it in the
    // parameter list.
    merged = mergeScene(*scene, meshalon_import::viewerVertexLimit, &work);
    return work;
}

// Measures cost by counting vertices and corners gone over, not by time, so the result does not
// depend on the machine. The yardstick is the same number of instances placed apart; in the Apart
// case both runs merge equal scenes, and the fixed bound on corners is the one that matters.
TEST_P(Instances, CostInProportionToTheirNumberWhereverTheyArePlaced) {
    TriangleMesh merged;
    const meshalon_import::MergeWork work = mergeInstances(GetParam().inOnePlace, merged);
    TriangleMesh apart;
    const meshalon_import::MergeWork yardstick = mergeInstances(false, apart);

    EXPECT_EQ(merged.vertices.size(), GetParam().vertices);
    // Joining corners does not remove repeated triangles: 4000 instances in one place share 3
    // vertices but still give 4000 triangles.
    EXPECT_EQ(merged.triangles.size(), std::size_t{instanceCount});
    // Factor 2 leaves room for a different course of joins, yet fails if the work grows with the
    // square of the instances. The fixed bound below allows three passes over the 3 * 4000 =
    // 12,000 corners, or 36,000 in all.
    EXPECT_LE(work.vertices + work.corners, 2 * (yardstick.vertices + yardstick.corners))
        << work.joins << " joins went over " << work.vertices << " vertices and " << work.corners
        << " corners; apart, " << yardstick.joins << " over " << yardstick.vertices << " and "
        << yardstick.corners;
    // Each instance is gone over a few times at most.
    EXPECT_LE(work.corners, std::size_t{3 * 3 * instanceCount}) << work.corners << " corners";
}

// In one place the instances share the 3 corners of the triangle; apart, none are shared and 3 *
// 4000 = 12,000 remain.
INSTANTIATE_TEST_SUITE_P(Placements, Instances,
                         testing::Values(InstancesCase{"InOnePlace", true, 3},
                                         InstancesCase{"Apart", false, 3 * instanceCount}),
                         [](const testing::TestParamInfo<InstancesCase>& info) {
                             return info.param.name;
                         });

// Six corners forming the triangles {0, 1, 2} and {3, 4, 5}, the matrix of the node that places
// them, and the outcome. The first triangle's corners must be distinct once placed, since the test
// expects it to come out as {0, 1, 2}.
struct WeldCase {
    const char* name;
    std::vector<aiVector3D> vertices; // two triangles with corners of their own, as STL gives
    aiMatrix4x4 placement;
    std::size_t vertexCount;
    // Indices after joining: values below 3 are corners shared with the first triangle, and 3
    // upwards are new ones.
    std::vector<std::uint32_t> secondTriangle;
};

void PrintTo(const WeldCase& weld, std::ostream* out) {
    *out << weld.name;
}

class Weld : public testing::TestWithParam<WeldCase> {};

TEST_P(Weld, JoinsTheCornersInOnePlaceAndNoOthers) {
    const auto scene = makeScene(makeNode(GetParam().placement, {0}),
                                 {makeMesh(GetParam().vertices, {{0, 1, 2}, {3, 4, 5}})});

    const TriangleMesh merged = mergeScene(*scene);

    ASSERT_EQ(merged.vertices.size(), GetParam().vertexCount);
    ASSERT_EQ(merged.triangles.size(), 2u);
    const meshtext::Triangle first = merged.triangles[0];
    const meshtext::Triangle second = merged.triangles[1];
    EXPECT_EQ(std::vector<std::uint32_t>({first.a, first.b, first.c}),
              std::vector<std::uint32_t>({0, 1, 2}));
    EXPECT_EQ(std::vector<std::uint32_t>({second.a, second.b, second.c}),
              GetParam().secondTriangle);
}

// With c3 at 0, a point's z no longer reaches the result, and the translation part is 0, so
// (0,0,1) and (0,0,2) both land on the origin.
aiMatrix4x4 flattened() {
    aiMatrix4x4 m;
    m.c3 = 0; // z to 0
    return m;
}

// Compares unequal to everything, itself included, so a match by equality cannot join two corners
// that contain it.
const float nanf = std::numeric_limits<float>::quiet_NaN();

// New corners are numbered on from 3 in the order they are met. In SharedEdge, (1,0,0) is found as
// 1, (1,1,0) becomes 3 and (0,1,0) is found as 2. The last two cases show that it is the placed
// position that counts and that no tolerance applies: a gap of 1e-7 in z still separates two
// corners after a move by 1.
INSTANTIATE_TEST_SUITE_P(
    Corners, Weld,
    testing::Values(
        WeldCase{"SharedEdge",
                 {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                 aiMatrix4x4(),
                 4,
                 {1, 3, 2}},
        WeldCase{"MinusZeroAndZero",
                 {{-0.0f, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, -1, 0}, {1, 0, 0}},
                 aiMatrix4x4(),
                 4,
                 {0, 3, 1}},
        // Not a number is in no place: two such corners stay two, even given bit for bit alike.
        WeldCase{"NotANumberTwice",
                 {{nanf, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nanf, 0, 0}, {0, -1, 0}, {1, 0, 0}},
                 aiMatrix4x4(),
                 5,
                 {3, 4, 1}},
        // Given apart, placed in one place.
        WeldCase{"FlattenedOntoOnePlace",
                 {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {0, -1, 0}, {1, 0, 0}},
                 flattened(),
                 4,
                 {0, 3, 1}},
        WeldCase{"MovedApartStayApart",
                 {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1e-7f}, {0, -1, 0}, {1, 0, 0}},
                 translation(0, 0, 1),
                 5,
                 {3, 4, 1}}),
    [](const testing::TestParamInfo<WeldCase>& info) { return info.param.name; });

// A placement through w = -1 turns 0 into -0: still the place where the other node puts 0.
TEST(MergeScene, TakesAPlacedMinusZeroAndZeroForOnePlace) {
    aiMatrix4x4 throughMinusOne;
    // The bottom right element makes w equal -1, and dividing by it negates each coordinate.
    // (1,0,0) and (0,1,0) become the new vertices (-1,0,0) and (0,-1,0), while the origin stays
    // vertex 0, which gives {0, 3, 4}.
    throughMinusOne.d4 = -1;
    aiNode* root = makeNode(aiMatrix4x4(), {0}, {makeNode(throughMinusOne, {0})});
    const auto scene = makeScene(root, {makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}})});

    const TriangleMesh merged = mergeScene(*scene);

    ASSERT_EQ(merged.vertices.size(), 5u);
    EXPECT_EQ(merged.vertices[3].x, -1.0);
    const meshtext::Triangle second = merged.triangles[1];
    EXPECT_EQ(std::vector<std::uint32_t>({second.a, second.b, second.c}),
              std::vector<std::uint32_t>({0, 3, 4}));
}

// The limit is inclusive: six vertices pass with a limit of 6 and are refused with 5. meshVertices
// must be at least 3, as the triangle refers to vertices 0 to 2.
struct LimitCase {
    std::uint64_t maxVertices;
    std::size_t meshVertices; // of which the one triangle uses three
    bool accepted;
};

class VertexLimit : public testing::TestWithParam<LimitCase> {};

// Points run along x with y alternating between 0 and 1, so the first three are distinct and not
// on one line. The mesh is placed at z = 0 and z = 1. With 1000 vertices and a limit of 6 the
// merge must still pass, which it could not do if the 997 unused ones counted.
TEST_P(VertexLimit, CountsOnlyTheVerticesThatTrianglesUse) {
    std::vector<aiVector3D> vertices(GetParam().meshVertices);
    for (std::size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = aiVector3D(float(i), float(i % 2), 0);
    const auto scene =
        makeScene(makeNode(aiMatrix4x4(), {0}, {makeNode(translation(0, 0, 1), {0})}),
                  {makeMesh(vertices, {{0, 1, 2}})});
    // Placed twice, apart: six vertices in all.
    if (GetParam().accepted) {
        EXPECT_EQ(mergeScene(*scene, GetParam().maxVertices).vertices.size(), 6u);
    } else {
        try {
            mergeScene(*scene, GetParam().maxVertices);
            // Reached only if mergeScene returned normally. FAIL records the failure and leaves
            // the test body, so a missing error cannot pass unnoticed.
            FAIL() << "no error";
        } catch (const ImportError& error) {
            // The message must name the limit that was passed in, not a fixed default.
            EXPECT_NE(error.reason().find("more than " + std::to_string(GetParam().maxVertices) +
                                          " vertices"),
                      std::string::npos)
                << error.reason();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, VertexLimit,
                         testing::Values(LimitCase{6, 3, true}, LimitCase{5, 3, false},
                                         LimitCase{6, 1000, true}, LimitCase{3, 1000, false}));

// Holds a function that builds the scene instead of the scene itself, because test parameters must
// be copyable and a unique_ptr is not. The reason is a part of the expected message, not the whole
// of it.
struct BrokenSceneCase {
    const char* name;
    std::function<std::unique_ptr<aiScene>()> make;
    const char* reason;
};

class BrokenScene : public testing::TestWithParam<BrokenSceneCase> {};

TEST_P(BrokenScene, IsReportedNotReadPast) {
    const auto scene = GetParam().make();
    try {
        mergeScene(*scene);
        FAIL() << "no error";
    } catch (const ImportError& error) {
        EXPECT_NE(error.reason().find(GetParam().reason), std::string::npos) << error.reason();
    }
}

// The first scene has one mesh, so index 5 is out of range. In the second, the first face is valid
// and only the second one names vertex 9 of 3, so checking just the first face would not be
// enough.
INSTANTIATE_TEST_SUITE_P(
    Scenes, BrokenScene,
    testing::Values(
        BrokenSceneCase{"MeshThatDoesNotExist",
                        [] { return makeScene(makeNode(aiMatrix4x4(), {5}), {oneTriangle()}); },
                        "refers to mesh 5"},
        BrokenSceneCase{"VertexThatDoesNotExist",
                        [] {
                            return makeScene(makeNode(aiMatrix4x4(), {0}),
                                             {makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                                       {{0, 1, 2}, {0, 9, 1}})});
                        },
                        "refers to vertex 9 of a mesh with 3 vertices"}),
    [](const testing::TestParamInfo<BrokenSceneCase>& info) { return info.param.name; });

TEST(MergeScene, ReportsANodeReachedTwice) {
    aiNode* child = makeNode(aiMatrix4x4(), {0});
    aiNode* root = makeNode(aiMatrix4x4(), {}, {child});
    // The same child once more, as a broken importer might link it.
    auto** children = new aiNode* [2] { child, child };
    // makeNode gave the root an array for one child. It is freed before being replaced, as the
    // node's destructor will only free the new one.
    delete[] root->mChildren;
    root->mChildren = children;
    root->mNumChildren = 2;
    const auto scene = makeScene(root, {oneTriangle()});

    // A non-fatal check on purpose: the test has to go on to the line that restores the child
    // count, even when no error is thrown, or destroying the scene would delete the child twice.
    EXPECT_THROW(mergeScene(*scene), ImportError);

    root->mNumChildren = 1; // so that the child is freed once
}

} // namespace
