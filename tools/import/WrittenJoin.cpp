#include "WrittenJoin.h"

#include "ImportError.h"
#include "Normalisation.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace meshimport {

namespace {

using meshtext::Point;

constexpr std::uint32_t unused = UINT32_MAX;

// Runs work(part, parts) on parts threads, this one among them: the join costs a few tenths
// of a second on five million triangles, most of it spread this way.
template <typename Work> void inParts(std::size_t parts, const Work& work) {
    std::vector<std::thread> helpers;
    for (std::size_t part = 1; part < parts; ++part)
        helpers.emplace_back(work, part, parts);
    work(0, parts);
    for (std::thread& helper : helpers)
        helper.join();
}

std::size_t partsFor(std::size_t items) {
    constexpr std::size_t fewest = 1 << 16; // a part's worth
    return std::min<std::size_t>(
        {8, std::max(1u, std::thread::hardware_concurrency()), items / fewest + 1});
}

// Written values are never -0 (written "0", which reads back as 0), so their bits are equal
// exactly when they are.
std::uint64_t hashOf(const Point& p) {
    std::uint64_t bits[3];
    std::memcpy(bits, &p, sizeof bits);
    std::uint64_t h = bits[0] * 0x9e3779b97f4a7c15u;
    h = (h ^ (h >> 29) ^ bits[1]) * 0xbf58476d1ce4e5b9u;
    h = (h ^ (h >> 32) ^ bits[2]) * 0x94d049bb133111ebu;
    return h ^ (h >> 31);
}

bool same(const Point& a, const Point& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The first vertex written as each line, found through a table of vertex numbers (plus one;
// 0 is an empty slot) in as many regions as there are threads: a vertex goes to the region
// its hash picks, and each thread fills one region, in the vertices' order. Four bytes a slot
// and about 1.7 slots a vertex: the table is the only memory the join adds to the mesh's.
class FirstWritten {
public:
    explicit FirstWritten(const std::vector<Point>& vertices)
        : vertices(vertices)
        , parts(partsFor(vertices.size())) {
        std::size_t slots = 1;
        while (slots < vertices.size() + vertices.size() / 2 + parts)
            slots *= 2;
        while (slots % parts != 0) // parts need not be a power of two
            ++slots;
        table.assign(slots, 0);
        regionSlots = slots / parts;
    }

    // Fills the table; true when some vertex is written as an earlier one is.
    bool fill() {
        std::atomic<bool> anyJoined{false};
        inParts(parts, [&](std::size_t part, std::size_t) {
            bool joined = false;
            for (std::uint32_t i = 0; i < vertices.size(); ++i)
                if (regionOf(i) == part)
                    joined = slotFor(i) != i || joined;
            if (joined)
                anyJoined = true;
        });
        return anyJoined;
    }

    // The first vertex written as vertex i is, after fill().
    std::uint32_t firstOf(std::uint32_t i) const {
        const std::uint64_t h = hashOf(vertices[i]);
        const std::size_t base = regionOf(h) * regionSlots;
        for (std::size_t slot = h % regionSlots;; slot = (slot + 1) % regionSlots)
            if (same(vertices[table[base + slot] - 1], vertices[i]))
                return table[base + slot] - 1;
    }

private:
    std::size_t regionOf(std::uint64_t h) const { return (h >> 40) % parts; }
    std::size_t regionOf(std::uint32_t i) const { return regionOf(hashOf(vertices[i])); }

    // Puts vertex i in its region if nothing written as it is there yet; what is there.
    std::uint32_t slotFor(std::uint32_t i) {
        const std::uint64_t h = hashOf(vertices[i]);
        const std::size_t base = regionOf(h) * regionSlots;
        for (std::size_t slot = h % regionSlots;; slot = (slot + 1) % regionSlots) {
            std::uint32_t& entry = table[base + slot];
            if (entry == 0) {
                entry = i + 1;
                return i;
            }
            if (same(vertices[entry - 1], vertices[i]))
                return entry - 1;
        }
    }

    const std::vector<Point>& vertices;
    const std::size_t parts;
    std::size_t regionSlots = 0;
    std::vector<std::uint32_t> table;
};

} // namespace

bool joinAsWritten(TriangleMesh& mesh) {
    std::vector<Point>& vertices = mesh.vertices;
    inParts(partsFor(vertices.size()), [&vertices](std::size_t part, std::size_t parts) {
        const std::size_t each = vertices.size() / parts + 1;
        for (std::size_t i = part * each; i < std::min(vertices.size(), (part + 1) * each); ++i)
            vertices[i] = {meshtext::roundedCoordinate(vertices[i].x),
                           meshtext::roundedCoordinate(vertices[i].y),
                           meshtext::roundedCoordinate(vertices[i].z)};
    });
    FirstWritten first(vertices);
    if (!first.fill())
        return false;

    // Rare: the merge kept apart what the text joins.
    std::vector<std::uint32_t> newIndex(vertices.size(), unused);
    std::vector<meshtext::Triangle> kept;
    for (const meshtext::Triangle& t : mesh.triangles) {
        const meshtext::Triangle joined{first.firstOf(t.a), first.firstOf(t.b), first.firstOf(t.c)};
        if (joined.a != joined.b && joined.b != joined.c && joined.a != joined.c)
            kept.push_back(joined);
    }
    // Numbered again in the vertices' order, as the merge numbered them.
    for (const meshtext::Triangle& t : kept)
        newIndex[t.a] = newIndex[t.b] = newIndex[t.c] = 0;
    std::vector<Point> keptVertices;
    for (std::uint32_t i = 0; i < newIndex.size(); ++i)
        if (newIndex[i] != unused) {
            newIndex[i] = std::uint32_t(keptVertices.size());
            keptVertices.push_back(vertices[i]);
        }
    for (meshtext::Triangle& t : kept)
        t = {newIndex[t.a], newIndex[t.b], newIndex[t.c]};
    mesh.vertices = std::move(keptVertices);
    mesh.triangles = std::move(kept);
    return true;
}

void normaliseAsWritten(TriangleMesh& mesh) {
    normalise(mesh);
    while (joinAsWritten(mesh)) {
        if (mesh.triangles.empty())
            throw ImportError(noTrianglesReason);
        normalise(mesh);
    }
}

} // namespace meshimport
