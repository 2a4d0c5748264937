// Checks the committed built-in mesh files, data/face-vertices.txt and data/face-index.txt,
// as the viewer will read them: the text itself, then the surface the rounded values make.

#include "tools/meshtext/MeshText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::size_t vertexCount = 7061;
// Follows from the row layout: a strip between rows of a and b vertices has a + b - 2 triangles,
// so 149 rows with 2 vertices in the first and 21 in the last give 2 * 7061 - 2 - 21 - 2 * 148 =
// 13803.
constexpr std::size_t triangleCount = 13803;

// Binary mode keeps CR and LF as they stand in the file, which the line-end test relies on. A file
// that cannot be opened gives an empty string, so the count test fails.
std::string readFile(const std::string& name) {
    std::ifstream in(std::string(MESHALON_DATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Lines without their ends; the caller checks the ends themselves.
std::vector<std::string> splitLines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text that ends in the separator gives no empty last line: "a\nb\n" yields a and b. A blank
    // line in the middle does come out, as an empty string, and a last line without its end is
    // kept.
    while (start < text.size()) {
        const std::size_t stop = text.find(end, start);
        if (stop == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, stop - start));
        start = stop + end.size();
    }
    return lines;
}

// Gives one field more than there are commas, empty ones included: "1,2," yields 1, 2 and an empty
// field, and an empty line yields one empty field. A wrong field count therefore shows in the
// size.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    return fields;
}

// from_chars takes no leading blank or plus sign and ignores the locale; comparing ptr with the
// end refuses trailing characters too. EXPECT only records the failure, so the caller still gets a
// value: 0 when nothing could be read.
double toDouble(const std::string& text) {
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(result.ec == std::errc() && result.ptr == text.data() + text.size()) << text;
    return value;
}

std::uint32_t toIndex(const std::string& text) {
    std::uint32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(result.ec == std::errc() && result.ptr == text.data() + text.size()) << text;
    return value;
}

using Vec = std::array<double, 3>;

Vec minus(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// For two sides from one corner this points towards whoever sees the triangle counter-clockwise,
// and its length is twice the triangle's area.
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double length(const Vec& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The two files, read once for all tests.
class HeadData : public testing::Test {
protected:
    // Order matters: lines are cut from the texts, and points and triangles are parsed from the
    // lines. at() throws on a line with too few fields instead of reading past them; surplus
    // fields are left for the tests to find.
    static void SetUpTestSuite() {
        vertexText = new std::string(readFile("face-vertices.txt"));
        indexText = new std::string(readFile("face-index.txt"));
        vertexLines = new std::vector<std::string>(splitLines(*vertexText, "\n"));
        indexLines = new std::vector<std::string>(splitLines(*indexText, "\r\n"));
        points = new std::vector<Vec>();
        for (const std::string& line : *vertexLines) {
            const auto f = splitFields(line);
            points->push_back({toDouble(f.at(0)), toDouble(f.at(1)), toDouble(f.at(2))});
        }
        triangles = new std::vector<std::array<std::uint32_t, 3>>();
        for (const std::string& line : *indexLines) {
            const auto f = splitFields(line);
            triangles->push_back({toIndex(f.at(0)), toIndex(f.at(1)), toIndex(f.at(2))});
        }
    }

    static void TearDownTestSuite() {
        delete vertexText;
        delete indexText;
        delete vertexLines;
        delete indexLines;
        delete points;
        delete triangles;
    }

    static std::string* vertexText;
    static std::string* indexText;
    static std::vector<std::string>* vertexLines;
    static std::vector<std::string>* indexLines;
    static std::vector<Vec>* points;
    static std::vector<std::array<std::uint32_t, 3>>* triangles;
};

std::string* HeadData::vertexText = nullptr;
std::string* HeadData::indexText = nullptr;
std::vector<std::string>* HeadData::vertexLines = nullptr;
std::vector<std::string>* HeadData::indexLines = nullptr;
std::vector<Vec>* HeadData::points = nullptr;
std::vector<std::array<std::uint32_t, 3>>* HeadData::triangles = nullptr;

TEST_F(HeadData, HasTheBuiltInCountsAndSizes) {
    EXPECT_EQ(vertexLines->size(), vertexCount);
    EXPECT_EQ(indexLines->size(), triangleCount);
    EXPECT_NEAR(static_cast<double>(vertexText->size()), 209763.0, 0.03 * 209763.0);
    EXPECT_NEAR(static_cast<double>(indexText->size()), 214510.0, 0.03 * 214510.0);
}

TEST_F(HeadData, UsesLfInTheVertexFileAndCrLfInTheIndexFile) {
    EXPECT_EQ(vertexText->find('\r'), std::string::npos);
    EXPECT_EQ(vertexText->back(), '\n');
    EXPECT_EQ(vertexText->find("\n\n"), std::string::npos) << "blank line";
    // Every LF of the index file ends a CR LF, and the file ends in one.
    std::size_t lf = 0;
    for (std::size_t i = 0; i < indexText->size(); ++i) {
        if ((*indexText)[i] == '\n') {
            ++lf;
            ASSERT_TRUE(i > 0 && (*indexText)[i - 1] == '\r') << "bare LF at byte " << i;
        } else if ((*indexText)[i] == '\r') {
            ASSERT_TRUE(i + 1 < indexText->size() && (*indexText)[i + 1] == '\n')
                << "bare CR at byte " << i;
        }
    }
    EXPECT_EQ(lf, triangleCount);
    EXPECT_EQ(indexText->substr(indexText->size() - 2), "\r\n");
}

TEST_F(HeadData, HasTheKnownFirstAndLastLines) {
    EXPECT_EQ(indexLines->front(), "0,1,2");
    // The last row's 21 vertices are 7040 to 7060, so this triangle joins the last two of the row
    // above, 7038 and 7039, to the bottom right corner.
    EXPECT_EQ(indexLines->back(), "7038,7060,7039");
    EXPECT_EQ(vertexLines->back(), "0.0781794,-0.5,-0.0282644");
}

TEST_F(HeadData, WritesEveryCoordinateInShortestSixDigitForm) {
    std::size_t exponentFields = 0;
    for (const std::string& line : *vertexLines) {
        const auto fields = splitFields(line);
        ASSERT_EQ(fields.size(), 3u) << line;
        for (const std::string& field : fields) {
            ASSERT_NE(field, "-0") << line;
            // Formatting the parsed value must give the same text back, so of two spellings of one
            // number at most one can pass. -0 is refused on its own, as it parses to a negative
            // zero.
            ASSERT_EQ(meshtext::formatCoordinate(toDouble(field)), field) << line;
            exponentFields += field.find('e') != std::string::npos;
        }
    }
    // Tiny values near the middle line come out in exponent form; a few must exist.
    EXPECT_GT(exponentFields, 0u);
}

TEST_F(HeadData, WritesIndicesAsPlainIntegersInRange) {
    for (const std::string& line : *indexLines) {
        const auto fields = splitFields(line);
        ASSERT_EQ(fields.size(), 3u) << line;
        for (const std::string& field : fields) {
            ASSERT_FALSE(field.empty()) << line;
            // toIndex would read 07 as 7, so padding has to be looked for in the text.
            ASSERT_TRUE(field == "0" || field[0] != '0') << "leading zero in " << line;
            ASSERT_LT(toIndex(field), vertexCount) << line;
        }
    }
}

TEST_F(HeadData, FillsItsBoxExactly) {
    struct Extent {
        const char* low;
        const char* high;
    };
    const Extent extents[] = {{"-0.272844", "0.272844"}, {"-0.5", "0.5"}, {"-0.18552", "0.18552"}};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        std::string low, high;
        double lowValue = HUGE_VAL, highValue = -HUGE_VAL;
        for (const std::string& line : *vertexLines) {
            const std::string field = splitFields(line)[axis];
            const double value = toDouble(field);
            // Compares by value but keeps the text, so the extent is checked to the last written
            // digit, with no tolerance. On a tie the first field stays.
            if (value < lowValue)
                lowValue = value, low = field;
            if (value > highValue)
                highValue = value, high = field;
        }
        EXPECT_EQ(low, extents[axis].low) << "axis " << axis;
        EXPECT_EQ(high, extents[axis].high) << "axis " << axis;
    }
}

TEST_F(HeadData, UsesEveryVertex) {
    std::vector<bool> used(points->size(), false);
    for (const auto& t : *triangles)
        for (std::uint32_t i : t)
            used[i] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
}

TEST_F(HeadData, HasNoRepeatedOrCollapsedTriangle) {
    std::set<std::array<std::uint32_t, 3>> seen;
    for (const auto& t : *triangles) {
        // Sorted corners make 0,1,2 and 2,1,0 the same key, so a triangle repeated with another
        // start or the opposite winding is caught, and equal corners end up side by side.
        std::array<std::uint32_t, 3> corners = t;
        std::sort(corners.begin(), corners.end());
        ASSERT_TRUE(corners[0] != corners[1] && corners[1] != corners[2])
            << t[0] << "," << t[1] << "," << t[2];
        ASSERT_TRUE(seen.insert(corners).second) << "twice: " << t[0] << "," << t[1] << "," << t[2];
        // On the rounded values the viewer reads, not on what the generator had.
        const Vec& a = (*points)[t[0]];
        const double area =
            0.5 * length(cross(minus((*points)[t[1]], a), minus((*points)[t[2]], a)));
        ASSERT_GT(area, 1e-9) << t[0] << "," << t[1] << "," << t[2];
    }
}

TEST_F(HeadData, IsOneConsistentlyWoundDisc) {
    // Each directed edge once; an edge shared by two triangles runs opposite ways in them.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    for (const auto& t : *triangles)
        for (int k = 0; k < 3; ++k) {
            const std::pair<std::uint32_t, std::uint32_t> edge{t[k], t[(k + 1) % 3]};
            ASSERT_EQ(++directed[edge], 1)
                << "edge " << edge.first << "-" << edge.second << " twice the same way";
        }
    std::size_t edges = 0;
    // An inner edge is in the map both ways and counts once, by its entry with first < second; a
    // boundary edge has no reverse and counts as it stands. A result of 1 needs 20863 edges here,
    // 317 of them on the boundary.
    for (const auto& [edge, count] : directed)
        edges += directed.count({edge.second, edge.first}) == 0 || edge.first < edge.second;
    // A single sheet with one boundary and no holes: V - E + F = 1.
    EXPECT_EQ(static_cast<long>(points->size()) - static_cast<long>(edges) +
                  static_cast<long>(triangles->size()),
              1);
}

// Completes the disc test, since a separate ring adds 0 to V - E + F and would pass there. Each
// triangle merges the trees of its corners (union-find), and a single root must remain.
TEST_F(HeadData, IsConnected) {
    std::vector<std::uint32_t> parent(points->size());
    std::iota(parent.begin(), parent.end(), 0u);
    const auto root = [&](std::uint32_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (const auto& t : *triangles) {
        parent[root(t[1])] = root(t[0]);
        parent[root(t[2])] = root(t[0]);
    }
    std::set<std::uint32_t> components;
    for (std::uint32_t i = 0; i < parent.size(); ++i)
        components.insert(root(i));
    EXPECT_EQ(components.size(), 1u);
}

TEST_F(HeadData, FacesTheViewer) {
    Vec sum{0.0, 0.0, 0.0};
    for (const auto& t : *triangles) {
        const Vec& a = (*points)[t[0]];
        // Not normalised, so each triangle weighs by its area, and n[2] is twice its area as seen
        // from the front, negative if it faces away.
        const Vec n = cross(minus((*points)[t[1]], a), minus((*points)[t[2]], a));
        for (int k = 0; k < 3; ++k)
            sum[k] += n[k];
    }
    // Counter-clockwise seen from +z: the summed normal points at the viewer.
    EXPECT_GT(sum[2], 0.0);
    EXPECT_GT(sum[2], 5.0 * std::abs(sum[0]));
}

TEST_F(HeadData, IsLeftRightSymmetric) {
    std::multiset<std::string> lines(vertexLines->begin(), vertexLines->end());
    for (const std::string& line : *vertexLines) {
        const auto f = splitFields(line);
        const std::string mirrored =
            meshtext::formatCoordinate(-toDouble(f[0])) + "," + f[1] + "," + f[2];
        // Compares counts, so points that occur more than once need as many mirror images. A point
        // with x = 0 is its own image, which needs formatCoordinate to write -0.0 as 0.
        ASSERT_EQ(lines.count(mirrored), lines.count(line)) << line;
    }
}

TEST_F(HeadData, HasItsFrontmostPointOnTheChin) {
    const auto frontmost = std::max_element(points->begin(), points->end(),
                                            [](const Vec& a, const Vec& b) { return a[2] < b[2]; });
    // The bounds are in the mesh's own units, where the head is 1 high, from -0.5 to 0.5: the
    // point must lie near the middle line and a little below mid-height.
    EXPECT_LT(std::abs((*frontmost)[0]), 0.03);
    EXPECT_GT((*frontmost)[1], -0.15);
    EXPECT_LT((*frontmost)[1], -0.05);
}

TEST_F(HeadData, RunsFromTheTopDownwards) {
    // Rows across the surface, crown first: the mean height falls block by block.
    constexpr std::size_t block = 500;
    double previous = HUGE_VAL;
    // Takes whole blocks only: 7061 vertices give 14, and the last 61 are not averaged. The first
    // block is compared with HUGE_VAL and so passes.
    for (std::size_t start = 0; start + block <= points->size(); start += block) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + block; ++i)
            sum += (*points)[i][1];
        EXPECT_LT(sum / block, previous) << "block from vertex " << start;
        previous = sum / block;
    }
    EXPECT_GT((*points)[0][1], 0.49);
    EXPECT_GT((*points)[1][1], 0.49);
}

} // namespace
