// meshalon-import on hostile models that the test makes itself, each aimed at one bound: memory
// however it is taken, files the model names outside its folder or beyond the bound, readers
// kept busy, vertices that the written text joins. Each row gives the outcome, and where the
// memory bound is set, the reader's peak is held against it.

#include "ImportTestSupport.h"
#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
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

struct BoundCase {
    const char* name;
    // Makes the model and what it names in the folder (the model's own is folder/model);
    // returns the model's path.
    std::function<std::string(const fs::path& folder)> make;
    std::vector<std::string> options;
    int exitCode;
    std::string line; // a part of the line: of standard output for 0, of standard error else
    double boundGigabytes = 0; // the memory bound set, for the reader's peak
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
     0.5},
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
    }
#ifndef MESHALON_SANITIZED // whose quarantine and shadow memory are not the reader's
    if (bound.boundGigabytes > 0) {
        EXPECT_LE(double(run.peakKilobytes) * 1024, 1.1 * bound.boundGigabytes * 1e9)
            << "the reader's peak against its bound";
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Models, HostileBounds, testing::ValuesIn(boundCases),
                         [](const testing::TestParamInfo<BoundCase>& info) {
                             return info.param.name;
                         });

} // namespace
