#pragma once

// What the reading child sends its parent over their pipe, and how the parent reads it back:
// a header of kind and length, then that many bytes. The parent trusts none of it: a child
// that crashed part way, or one whose memory a broken reader overwrote, may send anything,
// so every count, length, index and kind is checked against the limits here.

#include "tools/import/ImportTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace meshalon_import::wire {

enum class Kind : std::uint32_t {
    progress = 1,      // text
    refused = 2,       // file length (u32), file, reason
    mesh = 3,          // vertex and triangle counts, peak held (u64 each), vertices, triangles
    tooMuchMemory = 4, // limit, bytes of the files opened (u64 each), files (u32)
    leftOut = 5,       // a file's name
};

// Kind (u32), padding (u32), length (u64), in the machine's own order: both ends are one program.
constexpr std::size_t headerSize = 16;
// The longest text of a progress message, and of a refusal's file and reason each.
constexpr std::size_t longestText = std::size_t{1} << 16;
constexpr std::size_t fileLengthSize = 4;
constexpr std::size_t meshCountsSize = 3 * 8;
constexpr std::size_t memorySize = 8 + 8 + 4;
constexpr std::size_t pointSize = 3 * sizeof(double);
constexpr std::size_t triangleSize = 3 * sizeof(std::uint32_t);
// A mesh goes in pieces of this size, so that the parent sees each one arrive.
constexpr std::size_t pieceSize = std::size_t{1} << 20;

struct Progress {
    std::string text;
};
// A file the model named outside its folder, which the mesh was read without.
struct LeftOut {
    std::string file;
};
// A message that lies: a kind that does not exist, a length or count past the limits or not
// that of what follows, an index past the vertices.
struct Broken {};

// The ends are the outcome's own: a mesh (without its leftOut, which come before it), a
// refusal, the memory bound.
using Message = std::variant<Progress, LeftOut, ReadMesh, Refusal, ReaderOutOfMemory, Broken>;

// The child's side. Texts longer than longestText are cut.
std::string encodeProgress(const std::string& text);
std::string encodeLeftOut(const std::string& file);
std::string encodeRefusal(const std::string& file, const std::string& reason);
// The header and counts only: the vertices and triangles follow as they lie in memory.
std::string encodeMeshStart(const TriangleMesh& mesh, std::uint64_t peakHeld);
// Allocates nothing: it is sent from inside a failed allocation.
std::array<char, headerSize + memorySize>
encodeMemoryExceeded(std::uint64_t limit, std::uint64_t fileBytes, std::uint32_t files);

// Fills exactly size bytes; false when there are no more (the caller knows why).
using Source = std::function<bool(void* into, std::size_t size)>;

// The parent's side: the next message from source, or nothing when it gave out before the
// message was whole. A mesh is taken in pieces as its bytes come, so that counts that lie
// cost no more memory than what was sent.
std::optional<Message> decode(const Source& source);

} // namespace meshalon_import::wire
