#include "MeshText.h"

#include <array>
#include <charconv>
#include <fstream>
#include <ostream>
#include <system_error>

namespace meshtext {

namespace {

// Room for the longest six-digit general form, "-1.23457e-308".
constexpr std::size_t coordinateRoom = 32;

// Writes the coordinate at out and returns the end of what was written.
char* putCoordinate(char* out, double value) {
    const auto result =
        std::to_chars(out, out + coordinateRoom, value, std::chars_format::general, 6);
    // Only a negative zero prints as "-0"; the files never hold that.
    if (result.ptr - out == 2 && out[0] == '-' && out[1] == '0') {
        out[0] = '0';
        return out + 1;
    }
    return result.ptr;
}

char* putIndex(char* out, std::uint32_t value) {
    return std::to_chars(out, out + 10, value).ptr;
}

} // namespace

std::string formatCoordinate(double value) {
    std::array<char, coordinateRoom> buffer{};
    return std::string(buffer.data(), putCoordinate(buffer.data(), value));
}

std::string vertexLine(const Point& point) {
    std::string line;
    appendVertexLine(line, point);
    line.pop_back();
    return line;
}

std::string triangleLine(const Triangle& triangle) {
    std::string line;
    appendTriangleLine(line, triangle);
    line.resize(line.size() - 2);
    return line;
}

void appendVertexLine(std::string& text, const Point& point) {
    std::array<char, 3 * coordinateRoom + 3> line{};
    char* end = putCoordinate(line.data(), point.x);
    *end++ = ',';
    end = putCoordinate(end, point.y);
    *end++ = ',';
    end = putCoordinate(end, point.z);
    *end++ = '\n';
    text.append(line.data(), end);
}

void appendTriangleLine(std::string& text, const Triangle& triangle) {
    std::array<char, 3 * 10 + 4> line{};
    char* end = putIndex(line.data(), triangle.a);
    *end++ = ',';
    end = putIndex(end, triangle.b);
    *end++ = ',';
    end = putIndex(end, triangle.c);
    *end++ = '\r';
    *end++ = '\n';
    text.append(line.data(), end);
}

void writeVertices(std::ostream& out, const std::vector<Point>& points) {
    std::string text;
    for (const Point& point : points)
        appendVertexLine(text, point);
    out << text;
}

void writeTriangles(std::ostream& out, const std::vector<Triangle>& triangles) {
    std::string text;
    for (const Triangle& triangle : triangles)
        appendTriangleLine(text, triangle);
    out << text;
}

namespace {

template <typename Items, typename Writer>
bool writeFile(const std::string& path, const Items& items, Writer writer) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    writer(out, items);
    out.close();
    return !out.fail();
}

} // namespace

bool writeVerticesFile(const std::string& path, const std::vector<Point>& points) {
    return writeFile(path, points, writeVertices);
}

bool writeTrianglesFile(const std::string& path, const std::vector<Triangle>& triangles) {
    return writeFile(path, triangles, writeTriangles);
}

double roundedCoordinate(double value) {
    std::array<char, coordinateRoom> text{};
    double parsed = 0.0;
    std::from_chars(text.data(), putCoordinate(text.data(), value), parsed);
    return parsed;
}

} // namespace meshtext
