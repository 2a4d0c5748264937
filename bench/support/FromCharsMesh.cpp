/*
 * Parses vertex and index text held in memory into records and lists of pointers to them. The line
 * splitter passes views into the text to a callback, so fields are converted without being copied.
 * Vertices are read completely first, because faces refer to them by position and are checked
 * against their count.
 */
#include "bench/support/FromCharsMesh.h"

#include <charconv>

namespace {

// Calls onLine with the first three fields of every line of at least three fields.
template <typename OnLine> void forEachLine(std::string_view text, OnLine onLine) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        std::string_view fields[3];
        int found = 0;
        for (; found < 3; ++found) {
            const size_t comma = line.find(',');
            fields[found] = line.substr(0, comma);
            // The last field has no comma after it: "1,2" stops with two fields and is skipped,
            // while "1,2,3,4" yields its first three.
            if (comma == std::string_view::npos) {
                ++found;
                break;
            }
            line.remove_prefix(comma + 1);
        }
        if (found == 3)
            onLine(fields);
    }
}

// Zero when the field does not convert, as in the loader.
template <typename Number> Number parse(std::string_view field) {
    Number value{};
    if (std::from_chars(field.data(), field.data() + field.size(), value).ec != std::errc())
        return Number{};
    return value;
}

} // namespace

FromCharsMesh::FromCharsMesh(std::string_view vertexText, std::string_view indexText) {
    forEachLine(vertexText, [this](const std::string_view(&f)[3]) {
        vertexRecords.push_back({parse<double>(f[0]), parse<double>(f[1]), parse<double>(f[2])});
        // A deque leaves its elements in place when it grows at the end, so the stored pointers
        // stay valid; a vector could move them.
        vertices.push_back(&vertexRecords.back());
    });
    const auto count = static_cast<long long>(vertices.size());
    forEachLine(indexText, [this, count](const std::string_view(&f)[3]) {
        const int a = parse<int>(f[0]);
        const int b = parse<int>(f[1]);
        const int c = parse<int>(f[2]);
        const auto inRange = [count](int i) { return i >= 0 && i < count; };
        // One index out of range drops the whole face: with 4 vertices only 0 to 3 pass. A field
        // that did not convert counts as index 0.
        if (!inRange(a) || !inRange(b) || !inRange(c))
            return;
        faceRecords.push_back({vertices[a], vertices[b], vertices[c]});
        faces.push_back(&faceRecords.back());
    });
}
