// The hostile-input cases of the viewer's loader, as model files for meshalon-import: each is
// imported or refused with a reason, never a crash, with memory in proportion to the file,
// and the same through the importer itself. (The files in tests/fuzz/findings, on which
// assimp crashes, loops or asks for gigabytes, are refused in test_import_cli.)

#include "tests/support/FileContents.h"
#include "tests/support/PairFolder.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/import/ImportTypes.h"
#include "tools/import/ModelImport.h"
#include "tools/import/tests/ImportTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct HostileModel {
    const char* name;
    const char* extension;
    std::string content;
    // Imported: the counts. Refused: a part of the reason.
    std::size_t vertices;
    std::size_t triangles;
    const char* refusal;
};

void PrintTo(const HostileModel& model, std::ostream* out) {
    *out << model.name;
}

const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
constexpr std::size_t tenMegabytes = 10 * 1024 * 1024;

std::string randomBytes(std::size_t count) {
    std::mt19937 random(8);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += char(byte(random));
    return bytes;
}

std::string withTriangle(const std::string& corners) {
    return "v 0 0 0\nv 1 0 0\nv 0 1 0\nf " + corners + "\n";
}

HostileModel imported(const char* name, const char* extension, std::string content) {
    return {name, extension, std::move(content), 3, 1, nullptr};
}

HostileModel refused(const char* name, const char* extension, std::string content,
                     const char* reason) {
    return {name, extension, std::move(content), 0, 0, reason};
}

const std::vector<HostileModel> hostileModels = {
    refused("binary garbage", "obj", randomBytes(64 * 1024), "cannot read as a model"),
    // The OBJ reader ends the line at the NUL, so the second vertex is lost.
    refused("NUL byte", "obj", std::string("v 0 0 0\nv 1 0\0 0\nv 0 1 0\nf 1 2 3\n", 32),
            "vertex index out of range"),
    imported("10 MB line without a line end", "obj",
             triangle + "# " + std::string(tenMegabytes, 'x')),
    imported("10 MB of blanks after the face", "obj",
             withTriangle("1 2 3" + std::string(tenMegabytes, ' '))),
    imported("CR-only line ends", "obj", "v 0 0 0\rv 1 0 0\rv 0 1 0\rf 1 2 3\r"),
    // The OBJ reader keeps the mark, which spoils the first line's keyword.
    refused("UTF-8 byte-order mark before a vertex", "obj", "\xef\xbb\xbf" + triangle,
            "vertex index out of range"),
    imported("UTF-8 byte-order mark before a comment", "obj",
             "\xef\xbb\xbf# made by hand\n" + triangle),
    imported("negative indices count back from the last vertex", "obj", withTriangle("-3 -2 -1")),
    refused("negative index before the first vertex", "obj", withTriangle("-4 -2 -1"),
            "vertex index out of range"),
    refused("index past the last vertex", "obj", withTriangle("1 2 4"),
            "vertex index out of range"),
    refused("index beyond 32 bits", "obj", withTriangle("1 2 99999999999"),
            "vertex index out of range"),
    refused("nan", "obj", "v 0 0 0\nv 1 nan 0\nv 0 1 0\nf 1 2 3\n", "not a finite number"),
    refused("inf", "obj", "v 0 0 0\nv 1 inf 0\nv 0 1 0\nf 1 2 3\n", "not a finite number"),
    refused("exponent beyond a float", "obj", "v 0 0 0\nv 1 1e999 0\nv 0 1 0\nf 1 2 3\n",
            "not a finite number"),
    refused("empty file", "obj", "", "is empty"),
    refused("vertices and no faces", "obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "has no triangles"),
    refused("faces and no vertices", "obj", "f 1 2 3\nf 2 3 4\n", "vertex index out of range"),
    refused("only commas", "obj", ",,,,,\n,,\n,\n", "cannot read as a model"),
    refused("only commas as STL", "stl", ",,,,,\n,,\n,\n", "cannot read as a model"),
    // 80 bytes of header, then a count of 2^32 - 1 triangles, then one triangle's worth.
    refused("binary STL counting more triangles than it holds", "stl",
            std::string(80, '\0') + std::string("\xff\xff\xff\xff", 4) + std::string(50, '\0'),
            "cannot read as a model"),
};

class HostileImport : public testing::TestWithParam<HostileModel> {
protected:
    void SetUp() override { writeFile(path, GetParam().content); }

    TemporaryFolder folder;
    const std::string path = folder / (std::string("model.") + GetParam().extension);
    const std::string output = folder / "out";
};

// In this process, where what it costs can be measured.
TEST_P(HostileImport, IsReadOrRefusedWithAReasonAndLittleMemory) {
    const HostileModel& model = GetParam();
    const PeakMemory memory;
    ASSERT_TRUE(memory.measurable());
    try {
        const meshalon_import::ImportedMesh result = meshalon_import::importInProcess(path);
        EXPECT_EQ(model.refusal, nullptr) << "imported, though it should be refused";
        EXPECT_EQ(result.mesh.vertices.size(), model.vertices);
        EXPECT_EQ(result.mesh.triangles.size(), model.triangles);
    } catch (const meshalon_import::ImportError& error) {
        ASSERT_NE(model.refusal, nullptr) << "refused: " << error.reason();
        EXPECT_NE(error.reason().find(model.refusal), std::string::npos) << error.reason();
        EXPECT_EQ(error.file(), path);
    }
    const long inputKilobytes = long(model.content.size() / 1024);
    EXPECT_LE(memory.grownKilobytes(),
              PeakMemory::allowedPerInputByte() * inputKilobytes + 64 * 1024)
        << "for " << inputKilobytes << " KiB of input";
}

// Through meshalon-import, as a user runs it: one line, its exit status, and in the output
// folder the pair or nothing.
TEST_P(HostileImport, IsImportedOrRefusedByTheImporter) {
    const HostileModel& model = GetParam();

    const importtest::ImporterRun run = importtest::runImporter({path, output});

    if (model.refusal != nullptr) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind("meshalon-import: " + path + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(model.refusal), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty());
        EXPECT_FALSE(fs::exists(output)) << "a refused model left output behind";
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(": " + std::to_string(model.vertices) + " vertices, " +
                               std::to_string(model.triangles) + " triangle"),
                  std::string::npos)
            << run.out;
        EXPECT_TRUE(pairFolderOf(output).tidy());
    }
}

INSTANTIATE_TEST_SUITE_P(Models, HostileImport, testing::ValuesIn(hostileModels),
                         [](const testing::TestParamInfo<HostileModel>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace
