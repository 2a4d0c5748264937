// Loading and rotating the mesh: the built-in one against plain yardsticks in the same run,
// and generated ones of growing size to see that the cost per vertex stays flat.

#include "bench/support/BenchmarkResults.h"
#include "bench/support/BenchmarkSetup.h"
#include "bench/support/ContiguousRotation.h"
#include "bench/support/FigureTable.h"
#include "bench/support/FromCharsMesh.h"
#include "bench/support/GeneratedMesh.h"
#include "mesh/LinePieces.h"
#include "mesh/Mesh.h"
#include "mesh/Rotation.h"

#include <QFile>
#include <QResource>

#include <algorithm>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <string_view>

namespace {

// An uncompressed resource's bytes live in the executable itself, so the view outlives the
// QResource that found them.
std::string_view resourceBytes(const QString& path) {
    // A compressed resource would hand back its packed bytes, which the parsers would read as mesh
    // text, so anything but a valid, uncompressed resource ends the program here with the path in
    // the message.
    const QResource resource(path);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        qFatal("%s is not an uncompressed resource", qPrintable(path));
    return {reinterpret_cast<const char*>(resource.data()), static_cast<size_t>(resource.size())};
}

// Vertex and index file together, since one load reads both. The same total serves the throughput
// counters and the ns/byte figure in the table.
std::int64_t builtInBytes() {
    return static_cast<std::int64_t>(resourceBytes(Mesh::builtInVertexPath).size() +
                                     resourceBytes(Mesh::builtInIndexPath).size());
}

// Made once and kept: writing the largest takes a moment.
const GeneratedMesh& generatedMesh(int vertexCount) {
    static std::map<int, std::unique_ptr<GeneratedMesh>> made;
    // operator[] puts an empty pointer in the map for a count not seen before, which is what the
    // test below looks for. The mesh belongs to the static map, so the returned reference stays
    // good until the program ends, however many other sizes are added later.
    auto& mesh = made[vertexCount];
    if (!mesh)
        mesh = std::make_unique<GeneratedMesh>(vertexCount);
    return *mesh;
}

// The mesh is built and destroyed inside the loop, so the time covers freeing its records as well
// as parsing them. The yardstick below does the same, which keeps the two comparable.
void loadBuiltIn(benchmark::State& state) {
    for (auto _ : state) {
        const Mesh mesh;
        // Without a use of the result the compiler would be free to drop work whose outcome nobody
        // reads.
        benchmark::DoNotOptimize(mesh.faces.data());
    }
    state.SetBytesProcessed(state.iterations() * builtInBytes());
}

void loadBuiltInWithFromChars(benchmark::State& state) {
    for (auto _ : state) {
        // The resources are looked up again in each iteration, so finding the bytes is part of the
        // yardstick's time too.
        const FromCharsMesh mesh(resourceBytes(Mesh::builtInVertexPath),
                                 resourceBytes(Mesh::builtInIndexPath));
        benchmark::DoNotOptimize(mesh.faces.data());
    }
    state.SetBytesProcessed(state.iterations() * builtInBytes());
}

// One slider step back and forth, so that the coordinates stay where they were.
template <typename Vertices, typename Rotate>
void rotateSteps(benchmark::State& state, Vertices& vertices, Rotate rotate) {
    int degrees = 0;
    for (auto _ : state) {
        // Flips between 0 and 1: the first step turns from 0 to 1 degree, the second from 1 back
        // to 0. The angle handed over as the old one is therefore the one the coordinates are
        // really at.
        const int next = 1 - degrees;
        rotate(vertices, Axis::Y, degrees, next);
        degrees = next;
        // Makes the compiler treat the written coordinates as read by someone, so that it can
        // neither drop the stores nor merge one step into the next.
        benchmark::ClobberMemory();
    }
}

void rotateBuiltIn(benchmark::State& state) {
    const Mesh mesh;
    // The mesh is const, but its vertices are pointers, so the rotation still changes the
    // coordinates they point to. Loading happens before the loop and is not timed.
    rotateSteps(state, mesh.vertices, rotateVertices);
}

void rotateBuiltInContiguous(benchmark::State& state) {
    const Mesh mesh;
    // A copy of the vertices by value, in the mesh's order, so that the same coordinates are
    // walked side by side in memory instead of through a pointer each.
    std::vector<Vertex> coordinates;
    for (const Vertex* vertex : mesh.vertices)
        coordinates.push_back(*vertex);
    rotateSteps(state, coordinates, rotateContiguous);
}

void loadGenerated(benchmark::State& state, int vertexCount) {
    // Fetched before the loop, so that writing the files on first use does not count as loading
    // time.
    const GeneratedMesh& generated = generatedMesh(vertexCount);
    for (auto _ : state) {
        const Mesh mesh(generated.vertexPath(), generated.indexPath());
        // A load that fails or stops early would look very fast; comparing the vertex count marks
        // such a run as an error instead of letting it pass as a good time.
        if (static_cast<int>(mesh.vertices.size()) != vertexCount)
            state.SkipWithError("the generated mesh did not load");
    }
    state.SetBytesProcessed(state.iterations() * generated.bytes());
    state.SetItemsProcessed(state.iterations() * vertexCount);
}

// The same files in one piece on the calling thread, as the loader read every file before it read
// large ones in pieces on every core.
void loadGeneratedInOnePiece(benchmark::State& state, int vertexCount) {
    const GeneratedMesh& generated = generatedMesh(vertexCount);
    const PieceSplit onePiece{std::numeric_limits<std::size_t>::max(), 1};
    for (auto _ : state) {
        // The third argument is all that differs from loadGenerated, so the gap between the two is
        // the effect of the splitting.
        const Mesh mesh(generated.vertexPath(), generated.indexPath(), onePiece);
        if (static_cast<int>(mesh.vertices.size()) != vertexCount)
            state.SkipWithError("the generated mesh did not load");
    }
    state.SetBytesProcessed(state.iterations() * generated.bytes());
    state.SetItemsProcessed(state.iterations() * vertexCount);
}

// The yardstick gets the files' bytes as the loader does, mapped, and parses them in place.
void loadGeneratedWithFromChars(benchmark::State& state, int vertexCount) {
    const GeneratedMesh& generated = generatedMesh(vertexCount);
    for (auto _ : state) {
        // Opened anew in each iteration, because the Mesh constructor is given paths and has to
        // open the files within its own time. Declared before the mesh, they are also destroyed
        // after it, so the mapped bytes outlast the mesh parsed from them.
        QFile vertexFile(generated.vertexPath());
        QFile indexFile(generated.indexPath());
        if (!vertexFile.open(QIODevice::ReadOnly) || !indexFile.open(QIODevice::ReadOnly))
            state.SkipWithError("the generated mesh cannot be opened");
        // Maps the whole file. The view does not own the mapping, which goes when the QFile is
        // destroyed, and its bytes have no terminating zero, so the parser has to go by the
        // length.
        const auto mapped = [](QFile& file) {
            return std::string_view(reinterpret_cast<const char*>(file.map(0, file.size())),
                                    size_t(file.size()));
        };
        const FromCharsMesh mesh(mapped(vertexFile), mapped(indexFile));
        if (static_cast<int>(mesh.vertices.size()) != vertexCount)
            state.SkipWithError("the generated mesh did not load");
    }
    state.SetBytesProcessed(state.iterations() * generated.bytes());
    state.SetItemsProcessed(state.iterations() * vertexCount);
}

void rotateGenerated(benchmark::State& state, int vertexCount) {
    const GeneratedMesh& generated = generatedMesh(vertexCount);
    const Mesh mesh(generated.vertexPath(), generated.indexPath());
    rotateSteps(state, mesh.vertices, rotateVertices);
    state.SetItemsProcessed(state.iterations() * vertexCount);
}

// The same sizes over a plain array: shows what the memory system alone does to the cost.
void rotateGeneratedContiguous(benchmark::State& state, int vertexCount) {
    const GeneratedMesh& generated = generatedMesh(vertexCount);
    std::vector<Vertex> coordinates;
    {
        // The block ends the mesh's life before the timing starts, so only the contiguous copy is
        // left in use during the loop.
        const Mesh mesh(generated.vertexPath(), generated.indexPath());
        for (const Vertex* vertex : mesh.vertices)
            coordinates.push_back(*vertex);
    }
    rotateSteps(state, coordinates, rotateContiguous);
    state.SetItemsProcessed(state.iterations() * vertexCount);
}

std::string countName(int count) {
    // Millions are tested first, since they divide by 1000 as well: 1000000 gives "1M" and not
    // "1000k", 30000 gives "30k" and 100 stays "100". Registration and table both build benchmark
    // names from this, so a change here has to reach both alike.
    if (count % 1000000 == 0)
        return std::to_string(count / 1000000) + "M";
    if (count % 1000 == 0)
        return std::to_string(count / 1000) + "k";
    return std::to_string(count);
}

void addComparison(FigureTable& table, const BenchmarkResults& results, const std::string& figure,
                   const std::string& name, const std::string& baseline,
                   const std::string& baselineName, double goal, std::int64_t bytes = 0) {
    // baselineName is the benchmark to look up, while baseline is the wording shown to the reader.
    const auto value = results.seconds(name);
    const auto base = results.seconds(baselineName);
    // The times arrive in the order of the names, so t[0] is the measured one and t[1] its
    // baseline. The ratio is taken within a round before the median: rounds of 2/1, 3/2 and 9/3
    // give 2, 1.5 and 3, hence 2. It need not equal the quotient of the two times shown beside it.
    const auto ratio = results.medianOverRounds(
        {name, baselineName}, [](const std::vector<double>& t) { return t[0] / t[1]; });
    // A benchmark without a result costs the table this row only; the others are still added.
    if (!value || !base || !ratio)
        return;
    const auto describe = [bytes](double seconds) {
        std::string text = formatSeconds(seconds);
        // With 0.003 s for 2000000 bytes this adds 1.5 ns/byte. The default of zero bytes leaves
        // it out, as for the rotations, and also avoids the division by zero.
        if (bytes > 0)
            text += " (" + formatNumber(seconds * 1e9 / double(bytes), "ns/byte") + ")";
        return text;
    };
    table.add(figure, describe(*value), baseline, describe(*base), *ratio, goal);
}

// Cost per vertex at each size. The ratio is the dearest size's over the cheapest's: each size
// against the cheapest one round by round, the median of those, and the largest of the medians.
// (The largest over the smallest within each round would pick up every round's noise.)
void addFlatness(FigureTable& table, const BenchmarkResults& results, const std::string& figure,
                 const std::string& prefix, const std::vector<int>& sizes, double goal) {
    std::vector<std::string> names;
    std::string values;
    std::string counts;
    std::vector<double> perVertex;
    for (const int size : sizes) {
        names.push_back(prefix + "/" + countName(size));
        const auto seconds = results.seconds(names.back());
        // One size without a result drops the whole row, since the dearest and cheapest of the
        // remaining ones would say less than the title claims.
        if (!seconds)
            return;
        perVertex.push_back(*seconds / size);
        values += (values.empty() ? "" : " / ") + formatSeconds(perVertex.back());
        counts += (counts.empty() ? "" : " / ") + countName(size);
    }
    // An index rather than a value, as it picks from sizes, names and perVertex, which run in
    // parallel. On a tie the first size wins.
    const size_t cheapest =
        std::min_element(perVertex.begin(), perVertex.end()) - perVertex.begin();
    // The cheapest size against itself gives 1, so the result never falls below that, even if
    // noise puts another size's median under it.
    double ratio = 1;
    for (size_t i = 0; i < sizes.size(); ++i) {
        // Turns a ratio of whole times into one of times per vertex. If 100000 vertices take 12
        // times as long as the cheapest 10000, the factor is 0.1 and the result 1.2. The cast
        // matters: in whole numbers 10000 / 100000 would be 0.
        const double sizeRatio = double(sizes[cheapest]) / sizes[i];
        const auto againstCheapest =
            results.medianOverRounds({names[i], names[cheapest]}, [sizeRatio](const auto& t) {
                return t[0] / t[1] * sizeRatio;
            });
        if (!againstCheapest)
            return;
        ratio = std::max(ratio, *againstCheapest);
    }
    table.add(figure + ", per vertex, " + counts + " vertices (ratio: dearest over cheapest)",
              values, "the cheapest size", formatSeconds(perVertex[cheapest]), ratio, goal);
}

} // namespace

int main(int argc, char** argv) {
    // Comes first because the smoke option picks the sizes, and through them the names that are
    // registered here and looked up again for the table.
    const BenchmarkOptions options = setUpBenchmarks(argc, argv);
    const std::vector<int> sizes = options.smoke ? std::vector<int>{100, 1000, 3000}
                                                 : std::vector<int>{10000, 100000, 1000000};

    benchmark::RegisterBenchmark("load/builtin", loadBuiltIn)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("load/builtin/from_chars", loadBuiltInWithFromChars)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rotate/builtin", rotateBuiltIn)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rotate/builtin/contiguous", rotateBuiltInContiguous)
        ->Unit(benchmark::kMicrosecond);
    for (const int size : sizes) {
        benchmark::RegisterBenchmark(("load/" + countName(size)).c_str(), loadGenerated, size)
            ->Unit(benchmark::kMillisecond);
        // Only the largest size gets the yardstick, the one size for which the table asks for it.
        if (size == sizes.back())
            benchmark::RegisterBenchmark(("load/" + countName(size) + "/from_chars").c_str(),
                                         loadGeneratedWithFromChars, size)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("rotate/" + countName(size)).c_str(), rotateGenerated, size)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("rotate/contiguous/" + countName(size)).c_str(),
                                     rotateGeneratedContiguous, size)
            ->Unit(benchmark::kMicrosecond);
    }

    // The cost of a line in one piece on one thread, at every size; and just over one piece and
    // a few, where the pieces start to gain.
    const std::vector<int> splitSizes =
        options.smoke ? std::vector<int>{3000} : std::vector<int>{10000, 30000, 1000000};
    std::vector<int> onePieceSizes = sizes;
    for (const int size : splitSizes) {
        // Sizes already in the list have their load benchmark from the loop above, and a second
        // one would share its name. In a full run only 30000 is new; in a smoke run nothing is.
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) {
            benchmark::RegisterBenchmark(("load/" + countName(size)).c_str(), loadGenerated, size)
                ->Unit(benchmark::kMillisecond);
            onePieceSizes.push_back(size);
        }
    }
    for (const int size : onePieceSizes)
        benchmark::RegisterBenchmark(("load/one-piece/" + countName(size)).c_str(),
                                     loadGeneratedInOnePiece, size)
            ->Unit(benchmark::kMillisecond);

    BenchmarkResults results;
    // The results object is passed as the reporter and gathers the runs as they finish, so the
    // table can only be filled after this call.
    benchmark::RunSpecifiedBenchmarks(&results);
    benchmark::Shutdown();

    // Loaded once more, outside the timing, just for the counts in the row's title.
    const Mesh builtIn;
    const std::string builtInSize = std::to_string(builtIn.vertices.size()) + " vertices, " +
                                    std::to_string(builtIn.faces.size()) + " faces";
    FigureTable table(!options.smoke);
    addComparison(table, results, "Loading the built-in mesh (" + builtInSize + ")", "load/builtin",
                  "std::from_chars parse of the same bytes into the same records",
                  "load/builtin/from_chars", 1.5, builtInBytes());
    const GeneratedMesh& largest = generatedMesh(sizes.back());
    addComparison(table, results, "Loading " + countName(sizes.back()) + " generated vertices",
                  "load/" + countName(sizes.back()),
                  "std::from_chars parse of the same files, mapped, into the same records",
                  "load/" + countName(sizes.back()) + "/from_chars", 1.5, largest.bytes());
    for (const int size : splitSizes) {
        const GeneratedMesh& generated = generatedMesh(size);
        // Adding 500 before the whole-number division rounds to the nearest kB: 2499 bytes give 2
        // and 2500 give 3. A ratio below 1 in this row means that the pieces are faster.
        addComparison(table, results,
                      "Loading " + countName(size) + " generated vertices (" +
                          std::to_string((generated.bytes() + 500) / 1000) +
                          " kB), in pieces on every core",
                      "load/" + countName(size), "the same in one piece on one thread",
                      "load/one-piece/" + countName(size), 0, generated.bytes());
    }
    addComparison(table, results, "Rotation step over the built-in mesh", "rotate/builtin",
                  "same arithmetic over a contiguous array", "rotate/builtin/contiguous", 1.5);
    // In pieces a large mesh costs less a vertex than a small one; the cost of a line is flat.
    addFlatness(table, results, "Loading generated meshes in one piece on one thread",
                "load/one-piece", sizes, 1.5);
    addFlatness(table, results, "Rotation step over generated meshes", "rotate", sizes, 1.5);
    addFlatness(table, results, "For comparison: the same step over a contiguous array",
                "rotate/contiguous", sizes, 0);

    table.report(std::cout, options.tablePath);
    return 0;
}
