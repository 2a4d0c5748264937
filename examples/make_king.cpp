// make_king FILE: writes the README's example model, a chess king made with z up as STL and
// PLY models mostly are, as a little-endian binary PLY: thousands of vertices, so that the
// viewer's points draw its shape, in a file small enough to ship. The same file every run, on
// any machine: every coordinate is rounded to a grid that a float holds exactly.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.141592653589793;

struct Point {
    double x, y, z;
};

Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point operator*(double s, Point a) {
    return {s * a.x, s * a.y, s * a.z};
}
double distance(Point a, Point b) {
    const Point d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// A point of a profile: its distance from the axis and its height along it.
struct ProfilePoint {
    double radius, height;
};

using Profile = std::vector<ProfilePoint>;

struct Model {
    std::vector<Point> vertices;
    std::vector<std::array<std::uint16_t, 3>> triangles;
};

// The centripetal Catmull-Rom curve through the points, each span cut into `steps`: round
// where the points are far apart, close to a corner where they crowd, and never looping. Each
// end continues straight past itself, so that the curve starts and ends along its first and
// last spans.
Profile smoothThrough(const Profile& points, int steps) {
    const auto at = [&points](long i) {
        const long last = long(points.size()) - 1;
        const auto reflected = [](ProfilePoint end, ProfilePoint next) {
            return ProfilePoint{2 * end.radius - next.radius, 2 * end.height - next.height};
        };
        if (i < 0)
            return reflected(points[0], points[1]);
        if (i > last)
            return reflected(points[std::size_t(last)], points[std::size_t(last - 1)]);
        return points[std::size_t(i)];
    };
    Profile curve;
    for (long span = 0; span + 1 < long(points.size()); ++span) {
        const ProfilePoint p[4] = {at(span - 1), at(span), at(span + 1), at(span + 2)};
        double t[4] = {0, 0, 0, 0};
        for (int i = 1; i < 4; ++i)
            t[i] = t[i - 1] + std::sqrt(std::hypot(p[i].radius - p[i - 1].radius,
                                                   p[i].height - p[i - 1].height));
        const auto mix = [](ProfilePoint a, ProfilePoint b, double ta, double tb, double u) {
            const double w = (u - ta) / (tb - ta);
            return ProfilePoint{a.radius + w * (b.radius - a.radius),
                                a.height + w * (b.height - a.height)};
        };
        for (int step = 0; step < steps; ++step) {
            const double u = t[1] + (t[2] - t[1]) * step / steps;
            const ProfilePoint a1 = mix(p[0], p[1], t[0], t[1], u);
            const ProfilePoint a2 = mix(p[1], p[2], t[1], t[2], u);
            const ProfilePoint a3 = mix(p[2], p[3], t[2], t[3], u);
            const ProfilePoint b1 = mix(a1, a2, t[0], t[2], u);
            const ProfilePoint b2 = mix(a2, a3, t[1], t[3], u);
            curve.push_back(mix(b1, b2, t[1], t[2], u));
        }
    }
    curve.push_back(points.back());
    return curve;
}

// Points along the polyline at even steps of about `spacing`, its two ends among them.
Profile evenlySpaced(const Profile& line, double spacing) {
    std::vector<double> along{0};
    for (std::size_t i = 1; i < line.size(); ++i)
        along.push_back(along.back() + std::hypot(line[i].radius - line[i - 1].radius,
                                                  line[i].height - line[i - 1].height));
    const int count = std::max(1, int(std::lround(along.back() / spacing)));
    Profile points;
    std::size_t segment = 1;
    for (int i = 0; i < count; ++i) {
        const double wanted = along.back() * i / count;
        while (segment + 1 < line.size() && along[segment] < wanted)
            ++segment;
        const double span = along[segment] - along[segment - 1];
        const double w = span > 0 ? (wanted - along[segment - 1]) / span : 0;
        points.push_back(
            {line[segment - 1].radius + w * (line[segment].radius - line[segment - 1].radius),
             line[segment - 1].height + w * (line[segment].height - line[segment - 1].height)});
    }
    points.push_back(line.back());
    return points;
}

// Turns the profile about the axis through `origin` along `axis`, `across` and `axis` x
// `across` giving the angle's zero and its quarter turn: a ring of `segments` vertices for each
// profile point, every other ring turned by half a step so that seen from the side the rings'
// points fall between each other's, and one vertex for a point on the axis, as the profile's
// ends are. Triangles wind counter-clockwise seen from outside, for a profile that runs the
// way the axis points.
void addLathe(Model& model, const Profile& profile, Point origin, Point axis, Point across,
              int segments) {
    const Point quarter = {axis.y * across.z - axis.z * across.y,
                           axis.z * across.x - axis.x * across.z,
                           axis.x * across.y - axis.y * across.x};
    std::vector<std::vector<std::uint16_t>> rings;
    for (const ProfilePoint& point : profile) {
        std::vector<std::uint16_t> ring;
        const bool onAxis = point.radius < 1e-9;
        const double turn = rings.size() % 2 == 0 ? 0.0 : 0.5;
        for (int i = 0; i < (onAxis ? 1 : segments); ++i) {
            const double angle = 2 * pi * (i + turn) / segments;
            ring.push_back(std::uint16_t(model.vertices.size()));
            model.vertices.push_back(origin + point.height * axis +
                                     (onAxis ? 0.0 : point.radius) *
                                         (std::cos(angle) * across + std::sin(angle) * quarter));
        }
        rings.push_back(ring);
    }
    for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
        const auto corner = [segments](const std::vector<std::uint16_t>& ring, int at) {
            return ring.size() == 1 ? ring[0] : ring[std::size_t(at % segments)];
        };
        for (int i = 0; i < segments; ++i) {
            const std::uint16_t a = corner(rings[r], i), b = corner(rings[r], i + 1);
            const std::uint16_t c = corner(rings[r + 1], i + 1), d = corner(rings[r + 1], i);
            const auto& v = model.vertices;
            // Split along the shorter diagonal: a ring turned by half a step leans the quad.
            if (distance(v[a], v[c]) <= distance(v[b], v[d])) {
                if (a != b)
                    model.triangles.push_back({a, b, c});
                if (c != d)
                    model.triangles.push_back({a, c, d});
            } else {
                if (a != b)
                    model.triangles.push_back({a, b, d});
                if (c != d)
                    model.triangles.push_back({b, c, d});
            }
        }
    }
}

// A round-ended bar of the given radius, `length` long between the centres of its ends.
Profile capsule(double radius, double length, int steps) {
    Profile line;
    for (int i = 0; i <= steps; ++i) {
        const double angle = pi / 2 * i / steps;
        line.push_back({radius * std::sin(angle), radius - radius * std::cos(angle)});
    }
    for (int i = 0; i <= steps; ++i) {
        const double angle = pi / 2 + pi / 2 * i / steps;
        line.push_back({radius * std::sin(angle), length + radius - radius * std::cos(angle)});
    }
    return line;
}

// The king, about 2.45 high with a base 1.0 across, standing on z = 0: a flat foot, then base,
// stem, collar, crown and cross, turned about the z axis; the cross's arms run along x.
Model king() {
    const Profile outline = {
        {0.44, 0.0},   {0.49, 0.006}, {0.5, 0.03},    {0.49, 0.075}, {0.455, 0.095}, {0.46, 0.13},
        {0.44, 0.17},  {0.39, 0.19},  {0.345, 0.205}, {0.3, 0.25},   {0.25, 0.4},    {0.21, 0.65},
        {0.185, 0.95}, {0.175, 1.25}, {0.18, 1.42},   {0.25, 1.45},  {0.285, 1.48},  {0.25, 1.51},
        {0.2, 1.52},   {0.26, 1.55},  {0.26, 1.58},   {0.19, 1.6},   {0.17, 1.64},   {0.2, 1.75},
        {0.26, 1.88},  {0.3, 1.98},   {0.31, 2.03},   {0.29, 2.06},  {0.22, 2.09},   {0.12, 2.12},
        {0.065, 2.13}, {0.0, 2.135}};
    Profile line = {{0.0, 0.0}};
    const Profile curve = smoothThrough(outline, 32);
    line.insert(line.end(), curve.begin(), curve.end());
    constexpr double spacing = 0.036;
    constexpr int segments = 64;
    Model model;
    addLathe(model, evenlySpaced(line, spacing), {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, segments);
    constexpr int crossSegments = 16;
    addLathe(model, evenlySpaced(capsule(0.05, 0.3, 16), spacing / 2), {0, 0, 2.06}, {0, 0, 1},
             {1, 0, 0}, crossSegments);
    addLathe(model, evenlySpaced(capsule(0.045, 0.3, 16), spacing / 2), {-0.195, 0, 2.32},
             {1, 0, 0}, {0, 1, 0}, crossSegments);
    return model;
}

// Little-endian whatever the machine, so that the file is the same everywhere.
template <typename Number> void put(std::string& bytes, Number number) {
    std::uint32_t bits = 0;
    if constexpr (sizeof(Number) == 4)
        std::memcpy(&bits, &number, 4);
    else
        bits = number;
    for (std::size_t i = 0; i < sizeof(Number); ++i)
        bytes += char((bits >> (8 * i)) & 0xff);
}

// On a grid of 2^-16, which a float holds exactly at the king's sizes, so that a last-bit
// difference in the maths of another library lands on the same coordinate.
float onGrid(double coordinate) {
    return float(std::round(coordinate * 65536) / 65536);
}

std::string plyOf(const Model& model) {
    std::string bytes = "ply\n"
                        "format binary_little_endian 1.0\n"
                        "comment A chess king made with z up, by Meshalon's examples/make_king\n"
                        "element vertex " +
                        std::to_string(model.vertices.size()) +
                        "\n"
                        "property float x\n"
                        "property float y\n"
                        "property float z\n"
                        "element face " +
                        std::to_string(model.triangles.size()) +
                        "\n"
                        "property list uchar ushort vertex_indices\n"
                        "end_header\n";
    for (const Point& vertex : model.vertices) {
        put(bytes, onGrid(vertex.x));
        put(bytes, onGrid(vertex.y));
        put(bytes, onGrid(vertex.z));
    }
    for (const auto& triangle : model.triangles) {
        put(bytes, std::uint8_t(3));
        for (const std::uint16_t corner : triangle)
            put(bytes, corner);
    }
    return bytes;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_king FILE\n");
        return 2;
    }
    const Model model = king();
    // The file's indices are 16 bits, which keeps it small.
    if (model.vertices.size() > 65536) {
        std::fprintf(stderr, "make_king: %zu vertices are more than 16-bit indices reach\n",
                     model.vertices.size());
        return 1;
    }
    const std::string path = argv[1];
    const std::string written = path + ".new";
    std::ofstream file(written, std::ios::binary | std::ios::trunc);
    const std::string bytes = plyOf(model);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    file.close();
    if (!file || std::rename(written.c_str(), path.c_str()) != 0) {
        std::perror(("make_king: " + path).c_str());
        std::remove(written.c_str());
        return 1;
    }
    std::printf("%zu vertices, %zu triangles written to %s\n", model.vertices.size(),
                model.triangles.size(), path.c_str());
    return 0;
}
