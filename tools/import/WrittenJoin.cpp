#include "tools/import/WrittenJoin.h"

#include "tools/import/ImportError.h"
#include "tools/import/Normalisation.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace meshalon_import {

namespace {

using meshtext::Point;

constexpr std::uint32_t unused = UINT32_MAX;

// Runs work(part, parts) on parts threads, this one among them: spread this way, the join
// costs a tenth of a second on five million triangles.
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

// The first vertex written as each line, found through one table of vertex numbers (plus one;
// 0 is an empty slot) that all threads fill at once, each from a range of the vertices: a
// slot keeps the lowest number written as its line, whichever thread came first. Four bytes a
// slot and 1.5 to 3 slots a vertex: the table is the only memory the join adds to the mesh's.
class FirstWritten {
public:
    explicit FirstWritten(const std::vector<Point>& vertices)
        : vertices(vertices) {
        std::size_t slots = 1;
        while (slots < vertices.size() + vertices.size() / 2 + 1)
            slots *= 2;
        mask = slots - 1;
        table.reset(new std::atomic<std::uint32_t>[slots]()); // zeroed
    }

    // Fills the table; true when some vertex is written as another one is.
    bool fill() {
        std::atomic<bool> anyJoined{false};
        inParts(partsFor(vertices.size()), [&](std::size_t part, std::size_t parts) {
            const std::size_t each = vertices.size() / parts + 1;
            bool joined = false;
            const std::size_t end = std::min(vertices.size(), (part + 1) * each);
            for (std::size_t i = part * each; i < end; ++i)
                joined = put(std::uint32_t(i)) || joined;
            if (joined)
                anyJoined = true;
        });
        return anyJoined;
    }

    // The first vertex written as vertex i is, after fill().
    std::uint32_t firstOf(std::uint32_t i) const {
        for (std::size_t slot = hashOf(vertices[i]) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t entry = table[slot].load(std::memory_order_relaxed);
            if (same(vertices[entry - 1], vertices[i]))
                return entry - 1;
        }
    }

private:
    // Puts vertex i where its line goes; true when another vertex is written the same.
    bool put(std::uint32_t i) {
        const std::uint32_t mine = i + 1;
        for (std::size_t slot = hashOf(vertices[i]) & mask;; slot = (slot + 1) & mask) {
            std::atomic<std::uint32_t>& entry = table[slot];
            std::uint32_t there = entry.load(std::memory_order_relaxed);
            if (there == 0 && entry.compare_exchange_strong(there, mine))
                return false;
            if (!same(vertices[there - 1], vertices[i]))
                continue;
            while (mine < there && !entry.compare_exchange_weak(there, mine))
                ;
            return true;
        }
    }

    const std::vector<Point>& vertices;
    std::size_t mask = 0;
    std::unique_ptr<std::atomic<std::uint32_t>[]> table;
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

void normaliseAsWritten(TriangleMesh& mesh, Fit fit) {
    normalise(mesh, fit);
    while (joinAsWritten(mesh)) {
        if (mesh.triangles.empty())
            throw ImportError(noTrianglesReason);
        normalise(mesh, fit);
    }
}

} // namespace meshalon_import
