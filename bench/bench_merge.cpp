// The importer's merge of a scene's instances: many nodes placing one triangle all in one place
// (as a glTF of coincident nodes gives them) against the same nodes placed apart, in the same
// run. The joins go over what was added since the last, so the two should cost about the same.

#include "bench/support/BenchmarkResults.h"
#include "bench/support/BenchmarkSetup.h"
#include "bench/support/FigureTable.h"
#include "tools/import/Merge.h"

#include <assimp/scene.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A root whose children each place the scene's one mesh, a triangle: at the origin, or each
// ten units further along x.
std::unique_ptr<aiScene> instancesScene(unsigned int count, bool inOnePlace) {
    auto scene = std::make_unique<aiScene>();
    auto* mesh = new aiMesh;
    mesh->mNumVertices = 3;
    mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    mesh->mFaces[0].mNumIndices = 3;
    mesh->mFaces[0].mIndices = new unsigned int[3]{0, 1, 2};
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh* [1] { mesh };
    std::vector<aiNode*> children;
    for (unsigned int i = 0; i < count; ++i) {
        auto* node = new aiNode;
        if (!inOnePlace)
            aiMatrix4x4::Translation(aiVector3D(10.0f * float(i), 0, 0), node->mTransformation);
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned int[1]{0};
        children.push_back(node);
    }
    scene->mRootNode = new aiNode;
    scene->mRootNode->addChildren(count, children.data());
    return scene;
}

// Made once and kept: a scene of a hundred thousand nodes takes a moment.
const aiScene& scene(unsigned int count, bool inOnePlace) {
    static std::map<std::pair<unsigned int, bool>, std::unique_ptr<aiScene>> made;
    auto& kept = made[{count, inOnePlace}];
    if (!kept)
        kept = instancesScene(count, inOnePlace);
    return *kept;
}

void merge(benchmark::State& state, unsigned int count, bool inOnePlace) {
    const aiScene& instances = scene(count, inOnePlace);
    for (auto _ : state) {
        const meshalon_import::TriangleMesh merged = meshalon_import::mergeScene(instances);
        if (merged.triangles.size() != count)
            state.SkipWithError("the instances did not merge");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

std::string countName(unsigned int count) {
    return count % 1000 == 0 ? std::to_string(count / 1000) + "k" : std::to_string(count);
}

} // namespace

int main(int argc, char** argv) {
    const BenchmarkOptions options = setUpBenchmarks(argc, argv);
    const std::vector<unsigned int> counts =
        options.smoke ? std::vector<unsigned int>{1000} : std::vector<unsigned int>{10000, 100000};
    for (const unsigned int count : counts) {
        benchmark::RegisterBenchmark(("merge/one-place/" + countName(count)).c_str(), merge, count,
                                     true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("merge/apart/" + countName(count)).c_str(), merge, count,
                                     false)
            ->Unit(benchmark::kMillisecond);
    }

    BenchmarkResults results;
    benchmark::RunSpecifiedBenchmarks(&results);
    benchmark::Shutdown();

    FigureTable table(!options.smoke);
    for (const unsigned int count : counts) {
        const std::string name = "merge/one-place/" + countName(count);
        const std::string baseline = "merge/apart/" + countName(count);
        const auto value = results.seconds(name);
        const auto base = results.seconds(baseline);
        const auto ratio = results.medianOverRounds(
            {name, baseline}, [](const std::vector<double>& t) { return t[0] / t[1]; });
        if (value && base && ratio)
            table.add("Merging " + countName(count) +
                          " nodes that place one triangle, all in one place",
                      formatSeconds(*value), "the same nodes placed apart", formatSeconds(*base),
                      *ratio, 2.0);
    }
    table.report(std::cout, options.tablePath);
    return 0;
}
