#include "tools/meshtext/MeshText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <ostream>
#include <string_view>
#include <system_error>

namespace meshtext {

namespace {

// Room for the longest six-digit general form, "-1.23457e-308".
constexpr std::size_t coordinateRoom = 32;

constexpr std::string_view vertexLineEnd = MeshFiles::vertexLineEnd;
constexpr std::string_view indexLineEnd = MeshFiles::indexLineEnd;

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
    line.resize(line.size() - vertexLineEnd.size());
    return line;
}

std::string triangleLine(const Triangle& triangle) {
    std::string line;
    appendTriangleLine(line, triangle);
    line.resize(line.size() - indexLineEnd.size());
    return line;
}

void appendVertexLine(std::string& text, const Point& point) {
    std::array<char, 3 * coordinateRoom + 2 + vertexLineEnd.size()> line{};
    char* end = putCoordinate(line.data(), point.x);
    *end++ = MeshFiles::separator;
    end = putCoordinate(end, point.y);
    *end++ = MeshFiles::separator;
    end = putCoordinate(end, point.z);
    end = std::copy(vertexLineEnd.begin(), vertexLineEnd.end(), end);
    text.append(line.data(), end);
}

void appendTriangleLine(std::string& text, const Triangle& triangle) {
    std::array<char, 3 * 10 + 2 + indexLineEnd.size()> line{};
    char* end = putIndex(line.data(), triangle.a);
    *end++ = MeshFiles::separator;
    end = putIndex(end, triangle.b);
    *end++ = MeshFiles::separator;
    end = putIndex(end, triangle.c);
    end = std::copy(indexLineEnd.begin(), indexLineEnd.end(), end);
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

namespace {

// 10^0 to 10^22: the powers of ten a double holds exactly.
constexpr std::array<double, 23> exactPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double roundedThroughText(double value) {
    std::array<char, coordinateRoom> text{};
    double parsed = 0.0;
    std::from_chars(text.data(), putCoordinate(text.data(), value), parsed);
    return parsed;
}

} // namespace

double roundedCoordinate(double value) {
    // By arithmetic where it is sure to give what the text reads back as, since writing and
    // reading back is slow: the six digits are value * 10^shift rounded to an integer, with
    // one correctly rounded operation by an exact power of ten each way, so the result is the
    // double nearest the six-digit decimal, as reading the text gives. Only a value within
    // 1e-9 of halfway between two six-digit decimals could round the other way, and only
    // magnitudes beyond the exact powers need the text.
    const double magnitude = std::fabs(value);
    if (value == 0.0)
        return 0.0;
    if (!(magnitude >= 1e-17 && magnitude < 1e22))
        return roundedThroughText(value);
    int exponent = int(std::floor(std::log10(magnitude)));
    for (int tries = 0; tries < 3; ++tries) {
        const int shift = 5 - exponent;
        if (shift < -22 || shift > 22)
            break;
        const double scaled = shift >= 0 ? magnitude * exactPowers[std::size_t(shift)]
                                         : magnitude / exactPowers[std::size_t(-shift)];
        if (std::fabs(scaled - std::floor(scaled) - 0.5) < 1e-9)
            break; // too near halfway to be sure
        if (scaled < 99999.5) {
            --exponent; // log10 was a step too high
            continue;
        }
        const double digits = std::nearbyint(scaled);
        if (digits >= 1e6) {
            ++exponent; // log10 a step too low, or 999999.5 and up carried
            continue;
        }
        const double rounded = shift >= 0 ? digits / exactPowers[std::size_t(shift)]
                                          : digits * exactPowers[std::size_t(-shift)];
        return value < 0 ? -rounded : rounded;
    }
    return roundedThroughText(value);
}

} // namespace meshtext
