/*
 * Turns a Mesh into plain lists and compares such lists. Vertices and faces keep the mesh's order,
 * so results can be matched by position, and nothing in them points back into the mesh.
 */
#include "tests/support/MeshContents.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

Coordinates coordinatesOf(const Mesh& mesh) {
    Coordinates result;
    for (const Vertex* v : mesh.vertices)
        result.push_back({v->x, v->y, v->z});
    return result;
}

bool sameBits(const Coordinates& actual, const Coordinates& expected) {
    if (actual.size() != expected.size())
        return false;
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i].size() != expected[i].size())
            return false;
        for (size_t k = 0; k < actual[i].size(); ++k) {
            std::uint64_t a = 0;
            std::uint64_t e = 0;
            // Compares bit patterns because == would not do: 0.0 and -0.0 differ here, while two
            // NaNs with the same bits match.
            std::memcpy(&a, &actual[i][k], sizeof a);
            std::memcpy(&e, &expected[i][k], sizeof e);
            if (a != e)
                return false;
        }
    }
    return true;
}

// b must have at least the shape of a, whose sizes alone bound the loops. Two empty lists give 0.
double largestDifference(const Coordinates& a, const Coordinates& b) {
    double largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t k = 0; k < a[i].size(); ++k)
            largest = std::max(largest, std::abs(a[i][k] - b[i][k]));
    }
    return largest;
}

Corners cornersOf(const Mesh& mesh) {
    std::unordered_map<const Vertex*, int> positions;
    // emplace keeps the first entry, so a record listed twice reads as its earlier position.
    for (size_t i = 0; i < mesh.vertices.size(); ++i)
        positions.emplace(mesh.vertices[i], int(i));
    const auto position = [&positions](const Vertex* v) {
        const auto found = positions.find(v);
        return found == positions.end() ? -1 : found->second;
    };
    Corners result;
    for (const Face* f : mesh.faces)
        result.push_back({position(f->a), position(f->b), position(f->c)});
    return result;
}
