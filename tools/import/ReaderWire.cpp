/*
 * Turns the reading child's messages into bytes and back again. Encoders return header and payload
 * together, except for a mesh, whose vertices and triangles the sender must write straight after
 * the encoded start. Decoding reads the header, picks the payload's layout by kind, and tests the
 * length before taking memory for the payload. An empty result means the source ran out, while
 * Broken means the bytes arrived but contradict the rules. No state is kept between calls, and
 * Broken can leave payload unread, so the next read need not begin at a header.
 */
#include "tools/import/ReaderWire.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace meshalon_import::wire {

namespace {

static_assert(sizeof(meshtext::Point) == pointSize && std::is_trivially_copyable_v<meshtext::Point>,
              "points go over the pipe as they lie in memory");
static_assert(sizeof(meshtext::Triangle) == triangleSize &&
                  std::is_trivially_copyable_v<meshtext::Triangle>,
              "triangles go over the pipe as they lie in memory");

struct Header {
    Kind kind;
    std::uint32_t padding;
    std::uint64_t length;
};
static_assert(sizeof(Header) == headerSize);

// Does no bounds check: the caller's buffer must have room for the value, and out ends just past
// it.
template <typename Value> void put(char*& out, const Value& value) {
    std::memcpy(out, &value, sizeof value);
    out += sizeof value;
}

template <typename Value> void append(std::string& bytes, const Value& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string headerOf(Kind kind, std::uint64_t length) {
    std::string bytes;
    append(bytes, Header{kind, 0, length});
    return bytes;
}

// Copies instead of casting the pointer, since the bytes need not be aligned for Value. The caller
// must make sure that at plus the value's size lies within bytes.
template <typename Value> Value take(const std::string& bytes, std::size_t at) {
    Value value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

template <typename Item>
bool receiveItems(const Source& source, std::vector<Item>& items, std::uint64_t count) {
    // Rounded up to whole items, so it is never 0 and the loop always advances: for 24-byte
    // points, 1048576 / 24 + 1 = 43691 items.
    constexpr std::uint64_t piece = pieceSize / sizeof(Item) + 1;
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t now = std::min(piece, count - done);
        // Grows only once the previous piece has arrived, so a false count fails at the source
        // before the full size is allocated.
        items.resize(std::size_t(done + now));
        if (!source(&items[done], now * sizeof(Item)))
            return false;
        done += now;
    }
    return true;
}

// With no vertices any triangle fails; a mesh without triangles passes.
bool indicesValid(const TriangleMesh& mesh) {
    const std::size_t count = mesh.vertices.size();
    return std::all_of(
        mesh.triangles.begin(), mesh.triangles.end(),
        [count](const meshtext::Triangle& t) { return t.a < count && t.b < count && t.c < count; });
}

std::optional<Message> decodeMesh(const Source& source, std::uint64_t length) {
    std::uint64_t counts[3] = {0, 0, 0};
    static_assert(sizeof counts == meshCountsSize);
    if (length < meshCountsSize)
        return Broken{};
    if (!source(counts, sizeof counts))
        return std::nullopt;
    // The counts are bounded before they are multiplied, and the length must match exactly: 3
    // vertices and 1 triangle need 24 + 72 + 12 = 108 bytes.
    if (counts[0] > viewerVertexLimit || counts[1] > UINT32_MAX ||
        length != meshCountsSize + counts[0] * pointSize + counts[1] * triangleSize)
        return Broken{};
    ReadMesh mesh;
    mesh.peakHeld = counts[2];
    if (!receiveItems(source, mesh.mesh.vertices, counts[0]) ||
        !receiveItems(source, mesh.mesh.triangles, counts[1]))
        return std::nullopt;
    if (!indicesValid(mesh.mesh))
        return Broken{};
    return mesh;
}

} // namespace

std::string encodeProgress(const std::string& text) {
    // A longer text would come back from decode as Broken.
    const std::size_t size = std::min(text.size(), longestText);
    return headerOf(Kind::progress, size) + text.substr(0, size);
}

std::string encodeLeftOut(const std::string& file) {
    const std::size_t size = std::min(file.size(), longestText);
    return headerOf(Kind::leftOut, size) + file.substr(0, size);
}

std::string encodeRefusal(const std::string& file, const std::string& reason) {
    const std::string cutFile = file.substr(0, longestText);
    const std::string cutReason = reason.substr(0, longestText);
    // The reason's length is not sent; decode gets it by subtraction. A 5-byte file and 7-byte
    // reason give length 16, with the reason at offset 9.
    std::string bytes = headerOf(Kind::refused, fileLengthSize + cutFile.size() + cutReason.size());
    append(bytes, std::uint32_t(cutFile.size()));
    return bytes + cutFile + cutReason;
}

std::string encodeMeshStart(const TriangleMesh& mesh, std::uint64_t peakHeld) {
    const std::uint64_t vertices = mesh.vertices.size();
    const std::uint64_t triangles = mesh.triangles.size();
    std::string bytes =
        headerOf(Kind::mesh, meshCountsSize + vertices * pointSize + triangles * triangleSize);
    // Same order as decodeMesh's counts[0] to counts[2].
    append(bytes, vertices);
    append(bytes, triangles);
    append(bytes, peakHeld);
    return bytes;
}

std::array<char, headerSize + memorySize>
encodeMemoryExceeded(std::uint64_t limit, std::uint64_t fileBytes, std::uint32_t files) {
    std::array<char, headerSize + memorySize> bytes{};
    char* out = bytes.data();
    put(out, Header{Kind::tooMuchMemory, 0, memorySize});
    // These writes fix the payload offsets that decode takes from: 0, 8 and 16.
    put(out, limit);
    put(out, fileBytes);
    put(out, files);
    return bytes;
}

std::optional<Message> decode(const Source& source) {
    Header header{};
    if (!source(&header, sizeof header))
        return std::nullopt;
    switch (header.kind) {
    case Kind::progress:
    case Kind::leftOut: {
        if (header.length > longestText)
            return Broken{};
        std::string text(std::size_t(header.length), '\0');
        if (!source(text.data(), text.size()))
            return std::nullopt;
        if (header.kind == Kind::leftOut)
            return LeftOut{std::move(text)};
        return Progress{std::move(text)};
    }
    case Kind::refused: {
        // The lower bound guarantees that the file length can be taken and that the subtractions
        // below do not wrap.
        if (header.length < fileLengthSize || header.length > fileLengthSize + 2 * longestText)
            return Broken{};
        std::string bytes(std::size_t(header.length), '\0');
        if (!source(bytes.data(), bytes.size()))
            return std::nullopt;
        const auto fileLength = take<std::uint32_t>(bytes, 0);
        // Order matters: the file must fit in the payload before its length is subtracted to
        // measure the reason.
        if (fileLength > longestText || fileLength > bytes.size() - fileLengthSize ||
            bytes.size() - fileLengthSize - fileLength > longestText)
            return Broken{};
        return Refusal{bytes.substr(fileLengthSize, fileLength),
                       bytes.substr(fileLengthSize + fileLength)};
    }
    case Kind::mesh:
        return decodeMesh(source, header.length);
    case Kind::tooMuchMemory: {
        if (header.length != memorySize)
            return Broken{};
        std::string bytes(memorySize, '\0');
        if (!source(bytes.data(), bytes.size()))
            return std::nullopt;
        return ReaderOutOfMemory{take<std::uint64_t>(bytes, 0), take<std::uint64_t>(bytes, 8),
                                 int(take<std::uint32_t>(bytes, 16))};
    }
    }
    // Reached by a kind that matches no case, as the header's raw bytes can hold any 32-bit value.
    return Broken{};
}

} // namespace meshalon_import::wire
