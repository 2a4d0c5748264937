// meshalon-import on hostile models that the test makes itself, each aimed at one bound: memory
// however it is taken, files the model names outside its folder or beyond the bound, readers
// kept busy, vertices that the written text joins. Each row gives the outcome, and where the
// memory bound is set, the reader's peak is held against it.

#include "tests/support/FileContents.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/import/ModelImport.h"
#include "tools/import/tests/ImportTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An XGL model compressed as assimp's .zgl reader expects: two bytes, then a raw deflate
// stream. A few tens of kilobytes that the XML reader makes hundreds of megabytes of.
std::string zglBomb(std::size_t elements) {
    std::string xml = "<WORLD>";
    for (std::size_t i = 0; i < elements; ++i)
        xml += "<a/>";
    xml += "</WORLD>";
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string packed(deflateBound(&stream, uLong(xml.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(xml.data());
    stream.avail_in = uInt(xml.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = uInt(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return "\x78\x9c" + packed;
}

const std::string triangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

std::string trianglePositions() {
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    return std::string(reinterpret_cast<const char*>(corners), sizeof corners);
}

// A file of that many bytes that takes no room on the disk, all of it a hole.
void writeSparse(const fs::path& path, std::uintmax_t size = 12'000'000'000) {
    writeFile(path, "");
    fs::resize_file(path, size);
}

// head, then filler up to size bytes, written a piece at a time: a large string here would
// leave this process's heap large, and a reading child forked from it could spend that heap
// without passing its data limit (the in-process rows below).
void writeFilled(const fs::path& path, const std::string& head, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << head;
    const std::string piece(1 << 16, 'x');
    for (std::size_t written = head.size(); written < size; written += piece.size())
        out.write(piece.data(), std::streamsize(std::min(piece.size(), size - written)));
}

// A glTF 2 model of one triangle drawn twice, its two primitives' positions in the first 36
// bytes of each of the two buffers (files of the sizes given).
std::string gltfNamingTwo(const std::string& first, std::uint64_t firstSize,
                          const std::string& second, std::uint64_t secondSize) {
    const std::string accessor = R"("componentType": 5126, "count": 3, "type": "VEC3",
        "min": [0, 0, 0], "max": [1, 1, 0]})";
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}], "meshes": [{"primitives": [{"attributes": {"POSITION": 0}},
                                                          {"attributes": {"POSITION": 1}}]}],
        "buffers": [{"uri": ")" +
           first + R"(", "byteLength": )" + std::to_string(firstSize) + R"(}, {"uri": ")" + second +
           R"(", "byteLength": )" + std::to_string(secondSize) + R"(}],
        "bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 1, "byteLength": 36}],
        "accessors": [{"bufferView": 0, )" +
           accessor + R"(, {"bufferView": 1, )" + accessor + "]}";
}

// One convex polygon of that many corners, on a circle: assimp triangulates it in time
// quadratic in the corners, seconds for 20,000, and says nothing meanwhile.
std::string polygonObj(int corners) {
    std::ostringstream obj;
    obj.precision(9);
    for (int i = 0; i < corners; ++i) {
        const double angle = 2 * M_PI * i / corners;
        obj << "v " << std::cos(angle) << ' ' << std::sin(angle) << " 0\n";
    }
    obj << 'f';
    for (int i = 1; i <= corners; ++i)
        obj << ' ' << i;
    obj << '\n';
    return obj.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct BoundCase {
    const char* name;
    // Makes the model and what it names in the folder (the model's own is folder/model);
    // returns the model's path.
    std::function<std::string(const fs::path& folder)> make;
    std::vector<std::string> options;
    int exitCode;
    std::string line; // a part of the line: of standard output for 0, of standard error else
    // The most the reader's peak may be: 10% over the bound where it reaches the bound, less
    // where what it names must be refused before it is read; 0 for no check.
    double peakGigabytes = 0;
};

void PrintTo(const BoundCase& bound, std::ostream* out) {
    *out << bound.name;
}

const std::vector<BoundCase> boundCases = {
    {"CompressedXmlBomb",
     [](const fs::path& folder) {
         writeFile(folder / "model/bomb.zgl", zglBomb(10'000'000));
         return (folder / "model/bomb.zgl").string();
     },
     {"--memory-limit", "0.5"},
     1,
     "the model reader would need more than 0.5 GB for a file of ",
     1.1 * 0.5},
    // A few hundred bytes naming more than the bound beside them: refused before any is read.
    {"GltfBufferBeyondTheBound",
     [](const fs::path& folder) {
         writeFilled(folder / "model/big.bin", trianglePositions(), 30'000'000);
         writeFile(folder / "model/model.gltf", importtest::gltfNaming("big.bin"));
         return (folder / "model/model.gltf").string();
     },
     {"--memory-limit", "0.02"},
     1,
     "the model reader would need more than 0.02 GB for 2 files of 300",
     0.1},
    // Sparse files hold nothing and raise no bound: whatever a reader makes of their holes it
    // pays for from the bound of the files' true size, the floor here. Before, the bound was
    // forty times their apparent size: the STL of 3 GiB raised it to 129 GB, and assimp read
    // all of it, 3.2 GB resident for 13 s, to say "Failed to determine STL storage
    // representation".
    {"SparseStlOfThreeGigabytes",
     [](const fs::path& folder) {
         writeSparse(folder / "model/hole.stl", std::uintmax_t{3} << 30);
         return (folder / "model/hole.stl").string();
     },
     {},
     1,
     "the model reader would need more than 2 GB for a file of 0 bytes on the disk and was "
     "ended (--memory-limit sets the bound)",
     0.1},
    // What a sparse archive of 133 bytes unpacks to: the bound raised to 1,290 GB before.
    {"SparseStlOfThirtyGigabytes",
     [](const fs::path& folder) {
         writeSparse(folder / "model/hole.stl", std::uintmax_t{30} << 30);
         return (folder / "model/hole.stl").string();
     },
     {},
     1,
     "the model reader would need more than 2 GB for a file of 0 bytes on the disk and was "
     "ended (--memory-limit sets the bound)",
     0.1},
    // Read like any other file: the 36 bytes the model asks for, of a hole (refused at once as
    // twelve gigabytes before).
    {"SparseGltfBufferOfTwelveGigabytes",
     [](const fs::path& folder) {
         writeSparse(folder / "model/big.bin");
         writeFile(folder / "model/model.gltf", importtest::gltfNaming("big.bin"));
         return (folder / "model/model.gltf").string();
     },
     {},
     1,
     "has no triangles: each of its faces has two corners in one place as read",
     0.1},
    // A small sparse buffer first raised the bound by forty times its 60 MB, enough for the
    // 2.2 GB one after it to be read whole: 2.3 GB resident for 7 s.
    {"SparseBufferAfterASmallerOne",
     [](const fs::path& folder) {
         writeSparse(folder / "model/small.bin", 60u << 20);
         writeSparse(folder / "model/big.bin", 2200u << 20);
         writeFile(folder / "model/model.gltf",
                   gltfNamingTwo("small.bin", 60u << 20, "big.bin", 2200u << 20));
         return (folder / "model/model.gltf").string();
     },
     {},
     1,
     "the model reader would need more than 2 GB for 3 files of ",
     0.2},
    {"SparseObjMaterialsOfTwelveGigabytes",
     [](const fs::path& folder) {
         writeSparse(folder / "model/big.mtl");
         writeFile(folder / "model/model.obj", "mtllib big.mtl\n" + triangleObj);
         return (folder / "model/model.obj").string();
     },
     {},
     1,
     "the model reader would need more than 2 GB for 2 files of ",
     0.1},
    {"UriOutOfTheFolder",
     [](const fs::path& folder) {
         writeFile(folder / "outside.bin", trianglePositions());
         writeFile(folder / "model/model.gltf", importtest::gltfNaming("../outside.bin"));
         return (folder / "model/model.gltf").string();
     },
     {},
     1,
     "/outside.bin, outside the model's folder "},
    {"UriOutOfTheFolderAllowed",
     [](const fs::path& folder) {
         writeFile(folder / "outside.bin", trianglePositions());
         writeFile(folder / "model/model.gltf", importtest::gltfNaming("../outside.bin"));
         return (folder / "model/model.gltf").string();
     },
     {"--allow-outside"},
     0,
     ": 3 vertices, 1 triangle; bounding box (0, 0, 0) to (1, 1, 0)"},
    {"UriIntoASubfolder",
     [](const fs::path& folder) {
         fs::create_directory(folder / "model/buffers");
         writeFile(folder / "model/buffers/triangle.bin", trianglePositions());
         writeFile(folder / "model/model.gltf", importtest::gltfNaming("buffers/triangle.bin"));
         return (folder / "model/model.gltf").string();
     },
     {},
     0,
     ": 3 vertices, 1 triangle; bounding box (0, 0, 0) to (1, 1, 0)"},
    // The geometry is all in the model: the materials it names outside are left out, and said.
    {"SymlinkOutOfTheFolder",
     [](const fs::path& folder) {
         writeFile(folder / "secret.mtl", "newmtl secret\n");
         fs::create_symlink("../secret.mtl", folder / "model/materials.mtl");
         writeFile(folder / "model/model.obj", "mtllib materials.mtl\n" + triangleObj);
         return (folder / "model/model.obj").string();
     },
     {},
     0,
     "/model/materials.mtl (--allow-outside reads them)\n"},
    // Triangulating is progress too.
    {"LargePolygon",
     [](const fs::path& folder) {
         writeFile(folder / "model/polygon.obj", polygonObj(20'000));
         return (folder / "model/polygon.obj").string();
     },
     {"--stall-timeout", "1"},
     0,
     ": 20000 vertices, "},
    // Vertex 5 is a ten-millionth from vertex 3, which six digits write the same: the sliver
    // over both goes, and one line is left for them.
    {"NearVertices",
     [](const fs::path& folder) {
         writeFile(folder / "model/square.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                                "v 1.0000001 1 0\nf 1 2 3\nf 1 3 4\nf 2 5 3\n");
         return (folder / "model/square.obj").string();
     },
     {},
     0,
     ": 4 vertices, 2 triangles; bounding box (0, 0, 0) to (1, 1, 0), written as (-0.5, -0.5, 0) "
     "to (0.5, 0.5, 0) (fit view: 1 wide, 1 high, 0 deep)\n"},
};

class HostileBounds : public testing::TestWithParam<BoundCase> {};

TEST_P(HostileBounds, HoldTheReader) {
    const BoundCase& bound = GetParam();
    TemporaryFolder folder;
    fs::create_directory(folder.path() / "model");
    const std::string model = bound.make(folder.path());
    std::vector<std::string> arguments = bound.options;
    arguments.push_back(model);
    arguments.push_back(folder / "out");

    const importtest::ImporterRun run = importtest::runImporter(arguments);

    EXPECT_EQ(run.exitCode, bound.exitCode) << run.err;
    const std::string& line = bound.exitCode == 0 ? run.out : run.err;
    EXPECT_NE(line.find(bound.line), std::string::npos) << line;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), bound.exitCode == 0 ? 0 : 1)
        << run.err;
    if (bound.exitCode != 0) {
        EXPECT_FALSE(fs::exists(folder / "out"));
    } else {
        // The line counts what the files hold: distinct vertex lines, triangles of three.
        const std::vector<std::string> vertices =
            linesOf(readFile(folder / "out/face-vertices.txt"));
        const std::vector<std::string> triangles = linesOf(readFile(folder / "out/face-index.txt"));
        EXPECT_NE(run.out.find(": " + std::to_string(vertices.size()) + " vertices, " +
                               std::to_string(triangles.size()) + " triangle"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(std::set<std::string>(vertices.begin(), vertices.end()).size(), vertices.size());
        for (const std::string& triangle : triangles) {
            std::istringstream corners(triangle);
            std::size_t a = 0, b = 0, c = 0;
            char comma = 0;
            corners >> a >> comma >> b >> comma >> c;
            EXPECT_TRUE(a != b && b != c && a != c) << triangle;
        }
    }
#ifndef MESHALON_SANITIZED // whose quarantine and shadow memory are not the reader's
    if (bound.peakGigabytes > 0) {
        EXPECT_LE(double(run.peakKilobytes) * 1024, bound.peakGigabytes * 1e9)
            << "the reader's peak, against what it may be";
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Models, HostileBounds, testing::ValuesIn(boundCases),
                         [](const testing::TestParamInfo<BoundCase>& info) {
                             return info.param.name;
                         });

} // namespace

namespace {

// Three vertices and faces times the one triangle over them: about 40 bytes held for each byte
// of the file as assimp reads it (8 bytes a face line).
std::string repeatedFacesObj(int faces) {
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < faces; ++i)
        obj += "f 1 2 3\n";
    return obj;
}

struct MemoryCase {
    const char* name;
    std::uint64_t floor;
    std::uint64_t perFileByte;
    bool imports;
};

class MemoryBoundOfTheFile : public testing::TestWithParam<MemoryCase> {};

// 100,000 faces: 0.8 MB of file, some 30 MB held. The bound is the larger of the floor and the
// per-byte bound: either one may admit it.
TEST_P(MemoryBoundOfTheFile, IsTheLargerOfTheFloorAndThePerByteBound) {
    TemporaryFolder folder;
    writeFile(folder / "faces.obj", repeatedFacesObj(100'000));
    meshalon_import::ImportOptions options;
    options.bounds.floor = GetParam().floor;
    options.bounds.perFileByte = GetParam().perFileByte;

    const meshalon_import::ImportOutcome outcome =
        meshalon_import::importIntoFolder(folder / "faces.obj", folder / "out", options);

    if (GetParam().imports) {
        ASSERT_TRUE(std::holds_alternative<meshalon_import::Imported>(outcome.end));
    } else {
        const auto* failure = std::get_if<meshalon_import::ReaderFailure>(&outcome.end);
        ASSERT_NE(failure, nullptr);
        const auto* memory = std::get_if<meshalon_import::ReaderOutOfMemory>(failure);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(memory->limit, GetParam().floor);
        EXPECT_EQ(memory->fileBytes, 24u + 8u * 100'000u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, MemoryBoundOfTheFile,
    testing::Values(MemoryCase{"PerByteRaisesTheFloor", 10'000'000, 100, true},
                    MemoryCase{"FloorAloneTooLow", 10'000'000, 1, false},
                    MemoryCase{"FloorHoldsOverThePerByte", 200'000'000, 1, true}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return info.param.name; });

// However high the floor (or forty times what the files hold), the bound stops at the machine's
// memory: a sparse STL of twice that much, which the reader takes as a buffer of its size, is
// refused there, where the system would otherwise have to refuse it or run out.
TEST(MemoryBound, NeverPassesTheMachinesMemory) {
    const std::uint64_t machine =
        std::uint64_t(::sysconf(_SC_PHYS_PAGES)) * std::uint64_t(::sysconf(_SC_PAGESIZE));
    TemporaryFolder folder;
    writeSparse(folder / "hole.stl", 2 * machine);
    meshalon_import::ImportOptions options;
    options.bounds.floor = UINT64_MAX / 4;

    const meshalon_import::ImportOutcome outcome =
        meshalon_import::importIntoFolder(folder / "hole.stl", folder / "out", options);

    const auto* failure = std::get_if<meshalon_import::ReaderFailure>(&outcome.end);
    ASSERT_NE(failure, nullptr);
    const auto* memory = std::get_if<meshalon_import::ReaderOutOfMemory>(failure);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->limit, machine);
    EXPECT_EQ(memory->fileBytes, 0u);
}

// Polygons of 20,000 corners, each some seconds of triangulation that counts as progress: the
// stall bound lets them be, the bound on the whole read does not. Were it not held, the import
// would end by itself after some tens of seconds, imported.
TEST(TimeLimit, EndsAReadThatKeepsGettingFurtherForTooLong) {
    TemporaryFolder folder;
    std::string obj = polygonObj(20'000);
    for (int copy = 0; copy < 7; ++copy) {
        obj += 'f';
        for (int i = 1; i <= 20'000; ++i)
            obj += ' ' + std::to_string(i);
        obj += '\n';
    }
    writeFile(folder / "polygons.obj", obj);
    meshalon_import::ImportOptions options;
    options.bounds.stallSeconds = 1;
    options.bounds.timeLimitSeconds = 1.5;

    const auto start = std::chrono::steady_clock::now();
    const meshalon_import::ImportOutcome outcome =
        meshalon_import::importIntoFolder(folder / "polygons.obj", folder / "out", options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const auto* failure = std::get_if<meshalon_import::ReaderFailure>(&outcome.end);
    ASSERT_NE(failure, nullptr);
    const auto* overTime = std::get_if<meshalon_import::ReaderOverTime>(failure);
    ASSERT_NE(overTime, nullptr);
    EXPECT_EQ(overTime->limitSeconds, 1.5);
    EXPECT_GT(outcome.reading.longestQuietSeconds, 0.0);
    EXPECT_LT(outcome.reading.longestQuietSeconds, 1.0) << "it was taken for a stall";
    EXPECT_FALSE(fs::exists(folder / "out"));
    EXPECT_GE(seconds, 1.5);
}

} // namespace
