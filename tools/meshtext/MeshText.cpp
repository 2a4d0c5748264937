#include "MeshText.h"

#include <array>
#include <charconv>
#include <fstream>
#include <ostream>
#include <system_error>

namespace meshtext {

std::string formatCoordinate(double value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 6);
    std::string text(buffer.data(), result.ptr);
    // Only a negative zero prints as "-0"; the files never hold that.
    if (text == "-0")
        return "0";
    return text;
}

std::string vertexLine(const Point& point) {
    return formatCoordinate(point.x) + ',' + formatCoordinate(point.y) + ',' +
           formatCoordinate(point.z);
}

std::string triangleLine(const Triangle& triangle) {
    return std::to_string(triangle.a) + ',' + std::to_string(triangle.b) + ',' +
           std::to_string(triangle.c);
}

void writeVertices(std::ostream& out, const std::vector<Point>& points) {
    for (const Point& point : points)
        out << vertexLine(point) << '\n';
}

void writeTriangles(std::ostream& out, const std::vector<Triangle>& triangles) {
    for (const Triangle& triangle : triangles)
        out << triangleLine(triangle) << "\r\n";
}

namespace {

template <typename Items, typename Writer>
bool writeFile(const std::string& path, const Items& items, Writer writer) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    writer(out, items);
    out.flush();
    return static_cast<bool>(out);
}

} // namespace

bool writeVerticesFile(const std::string& path, const std::vector<Point>& points) {
    return writeFile(path, points, writeVertices);
}

bool writeTrianglesFile(const std::string& path, const std::vector<Triangle>& triangles) {
    return writeFile(path, triangles, writeTriangles);
}

double roundedCoordinate(double value) {
    const std::string text = formatCoordinate(value);
    double parsed = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), parsed);
    return parsed;
}

} // namespace meshtext
