// joinAsWritten: vertices joined on the text the vertex file holds, triangles that text
// collapses dropped, and the vertices left unused with them.

#include "tools/import/Weld.h"
#include "tools/meshtext/MeshText.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using meshalon_import::TriangleMesh;
using meshtext::Point;
using meshtext::Triangle;

struct Join {
    TriangleMesh mesh;
    bool joined;
    std::vector<std::string> vertexLines; // after
    std::vector<std::string> triangleLines;
};

// Each case's mesh made in that case only: the large sheets take a second to make.
struct JoinCase {
    const char* name;
    std::function<Join()> make;
};

void PrintTo(const JoinCase& join, std::ostream* out) {
    *out << join.name;
}

class JoinAsWritten : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinAsWritten, LeavesOneVertexALineAndNoCollapsedTriangle) {
    const Join join = GetParam().make();
    TriangleMesh mesh = join.mesh;

    EXPECT_EQ(meshalon_import::joinAsWritten(mesh), join.joined);

    std::vector<std::string> vertexLines;
    for (const Point& p : mesh.vertices)
        vertexLines.push_back(meshtext::vertexLine(p));
    std::vector<std::string> triangleLines;
    for (const Triangle& t : mesh.triangles)
        triangleLines.push_back(meshtext::triangleLine(t));
    EXPECT_EQ(vertexLines, join.vertexLines);
    EXPECT_EQ(triangleLines, join.triangleLines);
}

// A sheet of rows x rows vertices a millionth apart in x, all of which the text keeps apart.
TriangleMesh sheet(int rows) {
    TriangleMesh mesh;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < rows; ++i)
            mesh.vertices.push_back({0.1 + i * 1e-6, 0.2 + j * 1e-6, -0.3});
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < rows; ++i) {
            const auto a = std::uint32_t(j * rows + i);
            const auto above = a + std::uint32_t(rows);
            mesh.triangles.push_back({a, a + 1, above + 1});
            mesh.triangles.push_back({a, above + 1, above});
        }
    return mesh;
}

std::vector<std::string> sheetVertexLines(int rows) {
    std::vector<std::string> lines;
    for (const Point& p : sheet(rows).vertices)
        lines.push_back(meshtext::vertexLine(p));
    return lines;
}

std::vector<std::string> sheetTriangleLines(int rows) {
    std::vector<std::string> lines;
    for (const Triangle& t : sheet(rows).triangles)
        lines.push_back(meshtext::triangleLine(t));
    return lines;
}

// The sheet, then each of its vertices again a billionth off, with the triangles over those:
// written as the sheet's, twice.
TriangleMesh sheetTwice(int rows) {
    TriangleMesh mesh = sheet(rows);
    const auto count = std::uint32_t(mesh.vertices.size());
    for (std::uint32_t i = 0; i < count; ++i)
        mesh.vertices.push_back(
            {mesh.vertices[i].x + 1e-9, mesh.vertices[i].y, mesh.vertices[i].z});
    for (std::size_t i = 0, triangles = mesh.triangles.size(); i < triangles; ++i) {
        const Triangle t = mesh.triangles[i];
        mesh.triangles.push_back({t.a + count, t.b + count, t.c + count});
    }
    return mesh;
}

std::vector<std::string> twice(std::vector<std::string> lines) {
    const std::size_t count = lines.size();
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(lines[i]);
    return lines;
}

const std::vector<JoinCase> joinCases = {
    {"NothingToJoin",
     [] {
         return Join{{{{0, 0.5, 0}, {-0.5, -0.5, 0.25}, {0.5, -0.5, -0.25}}, {{0, 1, 2}}},
                     false,
                     {"0,0.5,0", "-0.5,-0.5,0.25", "0.5,-0.5,-0.25"},
                     {"0,1,2"}};
     }},
    // Vertex 3 is written as vertex 1: the triangle over both goes, the other takes vertex 1,
    // and the vertices after 3 move up.
    {"NearVertices",
     [] {
         return Join{
             {{{0, 0.5, 0}, {0.25, -0.5, 0}, {-0.25, -0.5, 0}, {0.25 + 1e-9, -0.5, 0}, {0, 0, 0.5}},
              {{0, 1, 2}, {1, 3, 4}, {3, 4, 0}}},
             true,
             {"0,0.5,0", "0.25,-0.5,0", "-0.25,-0.5,0", "0,0,0.5"},
             {"0,1,2", "1,3,0"}};
     }},
    // The sliver's corners are all one line: it goes, and so do the two vertices left unused.
    {"SliverAndItsVertices",
     [] {
         return Join{{{{0.1, 0.2, 0.3},
                       {0.1 + 1e-8, 0.2, 0.3},
                       {0, 0.5, 0},
                       {0.5, -0.5, 0},
                       {-0.5, -0.5, 0},
                       {0.1, 0.2 + 1e-8, 0.3}},
                      {{0, 1, 5}, {2, 3, 4}}},
                     true,
                     {"0,0.5,0", "0.5,-0.5,0", "-0.5,-0.5,0"},
                     {"0,1,2"}};
     }},
    // The first and last corners of the first triangle are written alike: it is a line.
    {"FirstAndLastCornerJoined",
     [] {
         return Join{{{{-0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5 + 1e-8, -0.5, 0}, {-0.5, 0.5, 0}},
                      {{0, 1, 2}, {0, 1, 3}}},
                     true,
                     {"-0.5,-0.5,0", "0.5,0.5,0", "-0.5,0.5,0"},
                     {"0,1,2"}};
     }},
    {"NegativeZeroIsZero",
     [] {
         return Join{{{{-0.0, 0.5, 0}, {0.0, 0.5, 0}, {0.5, -0.5, 0}, {-0.5, -0.5, 0}},
                      {{0, 2, 3}, {1, 2, 3}}},
                     true,
                     {"0,0.5,0", "0.5,-0.5,0", "-0.5,-0.5,0"},
                     {"0,1,2", "0,1,2"}};
     }},
    // Enough vertices for the table to be filled on several threads.
    {"LargeSheetKeptApart",
     [] {
         return Join{sheet(400), false, sheetVertexLines(400), sheetTriangleLines(400)};
     }},
    {"LargeSheetJoined",
     [] {
         return Join{sheetTwice(400), true, sheetVertexLines(400), twice(sheetTriangleLines(400))};
     }},
};

INSTANTIATE_TEST_SUITE_P(Meshes, JoinAsWritten, testing::ValuesIn(joinCases),
                         [](const testing::TestParamInfo<JoinCase>& info) {
                             return info.param.name;
                         });

} // namespace
