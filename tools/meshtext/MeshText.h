#pragma once

// The two text formats of a mesh: the vertex file ("x,y,z" lines) and the index file ("a,b,c"
// lines), with the names, separator and line ends of mesh/MeshFiles.h. Every tool that writes
// mesh data goes through here so that all of them produce byte-identical files for the same
// mesh. Qt-free on purpose.

#include "mesh/MeshFiles.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace meshtext {

inline constexpr const char* vertexFileName = MeshFiles::vertexName;
inline constexpr const char* indexFileName = MeshFiles::indexName;

struct Point {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Corners are 0-based line numbers of the vertex file.
struct Triangle {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
};

// Shortest general form with at most six significant digits, locale-independent:
// "0.5", "-0.272844", "4.24736e-05". A negative zero is "0".
std::string formatCoordinate(double value);

// One line without its line end: "x,y,z" or "a,b,c".
std::string vertexLine(const Point& point);
std::string triangleLine(const Triangle& triangle);

// One line with its line end (MeshFiles' vertexLineEnd or indexLineEnd), added to text; for
// writers that fill a buffer of many lines.
void appendVertexLine(std::string& text, const Point& point);
void appendTriangleLine(std::string& text, const Triangle& triangle);

// Whole files, the last line ended too.
void writeVertices(std::ostream& out, const std::vector<Point>& points);
void writeTriangles(std::ostream& out, const std::vector<Triangle>& triangles);

// The same to a file (binary mode, so the line ends stay as given). False when the file
// cannot be opened, written or closed. Not all or nothing: the pair writer is for that.
bool writeVerticesFile(const std::string& path, const std::vector<Point>& points);
bool writeTrianglesFile(const std::string& path, const std::vector<Triangle>& triangles);

// Reads back the value a written coordinate stands for, as the viewer will see it. Two
// values are written the same exactly when they read back the same.
double roundedCoordinate(double value);

} // namespace meshtext
