// The reader's wire format, decoded from byte buffers: what the child sends reads back whole,
// and truncated or lying messages (counts over the limits, lengths that disagree, indices out
// of range, unknown kinds) are refused, never read past or trusted.

#include "tools/import/ReaderWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace wire = meshalon_import::wire;
using meshalon_import::TriangleMesh;

// The bytes as a source; what is left over stays in bytes.
struct Buffer {
    std::string bytes;
    // Offset of the next unread byte. It carries over from one decode to the next, so several
    // messages laid end to end can be read through one source.
    std::size_t at = 0;

    // The returned function holds a pointer to this Buffer, so the Buffer must stay in place and
    // outlive each source made from it.
    wire::Source source() {
        return [this](void* into, std::size_t size) {
            // Comparing with what remains, rather than adding size to at, cannot overflow. at
            // never passes bytes.size(), because it moves only after this check. A request that is
            // too large copies nothing and leaves at where it was.
            if (bytes.size() - at < size)
                return false;
            std::memcpy(into, bytes.data() + at, size);
            at += size;
            return true;
        };
    }
};

// Decodes only the first message and drops any bytes after it; tests that read several in a row
// keep their own Buffer.
std::optional<wire::Message> decoded(const std::string& bytes) {
    Buffer buffer{bytes};
    return wire::decode(buffer.source());
}

// The altered messages below count on these 4 vertices and 4 triangles when they work out offsets
// and lengths, so a change of shape here must be carried over there.
const TriangleMesh tetrahedron{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                               {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}}};

// The mesh start holds the header and counts; the points and triangles follow as their raw memory.
// That works only while pointSize and triangleSize equal the in-memory sizes of Point and
// Triangle.
std::string meshBytes(const TriangleMesh& mesh, std::uint64_t peak = 7) {
    std::string bytes = wire::encodeMeshStart(mesh, peak);
    bytes.append(reinterpret_cast<const char*>(mesh.vertices.data()),
                 mesh.vertices.size() * wire::pointSize);
    bytes.append(reinterpret_cast<const char*>(mesh.triangles.data()),
                 mesh.triangles.size() * wire::triangleSize);
    return bytes;
}

std::string memoryBytes() {
    const auto bytes = wire::encodeMemoryExceeded(2'000'000'000, 260, 1);
    return std::string(bytes.data(), bytes.size());
}

// Overwrites sizeof(Value) bytes at the offset, so the caller's cast must match the width of the
// field. Nothing checks the range: at plus that size has to lie within bytes. The string is taken
// by value, which leaves the caller's message unchanged.
template <typename Value> std::string with(std::string bytes, std::size_t at, Value value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
}

// All five kinds go through one source, so a decode that took a byte too many or too few would
// spoil the message after it.
TEST(Wire, ReadsBackEachMessageWhole) {
    Buffer buffer{
        wire::encodeProgress("read 5 triangles; merging") + wire::encodeLeftOut("../paint.mtl") +
        wire::encodeRefusal("model.obj", "is empty") + memoryBytes() + meshBytes(tetrahedron)};
    const wire::Source source = buffer.source();

    const auto progress = wire::decode(source);
    ASSERT_TRUE(progress && std::holds_alternative<wire::Progress>(*progress));
    EXPECT_EQ(std::get<wire::Progress>(*progress).text, "read 5 triangles; merging");
    const auto left = wire::decode(source);
    ASSERT_TRUE(left && std::holds_alternative<wire::LeftOut>(*left));
    EXPECT_EQ(std::get<wire::LeftOut>(*left).file, "../paint.mtl");
    const auto refusal = wire::decode(source);
    ASSERT_TRUE(refusal && std::holds_alternative<meshalon_import::Refusal>(*refusal));
    EXPECT_EQ(std::get<meshalon_import::Refusal>(*refusal).file, "model.obj");
    EXPECT_EQ(std::get<meshalon_import::Refusal>(*refusal).reason, "is empty");
    const auto memory = wire::decode(source);
    ASSERT_TRUE(memory && std::holds_alternative<meshalon_import::ReaderOutOfMemory>(*memory));
    EXPECT_EQ(std::get<meshalon_import::ReaderOutOfMemory>(*memory).limit, 2'000'000'000u);
    EXPECT_EQ(std::get<meshalon_import::ReaderOutOfMemory>(*memory).fileBytes, 260u);
    EXPECT_EQ(std::get<meshalon_import::ReaderOutOfMemory>(*memory).files, 1);
    const auto mesh = wire::decode(source);
    ASSERT_TRUE(mesh && std::holds_alternative<meshalon_import::ReadMesh>(*mesh));
    const meshalon_import::ReadMesh& got = std::get<meshalon_import::ReadMesh>(*mesh);
    EXPECT_EQ(got.peakHeld, 7u);
    ASSERT_EQ(got.mesh.vertices.size(), 4u);
    EXPECT_EQ(got.mesh.vertices[3].z, 1.0);
    ASSERT_EQ(got.mesh.triangles.size(), 4u);
    EXPECT_EQ(got.mesh.triangles[1].b, 3u);
    // Together with the next check: the last message ended exactly at the end of the buffer, and
    // an exhausted source yields no message.
    EXPECT_EQ(buffer.at, buffer.bytes.size());
    EXPECT_FALSE(wire::decode(source)) << "nothing is left";
}

TEST(Wire, CutsTextsToTheLongest) {
    const auto progress = decoded(wire::encodeProgress(std::string(wire::longestText + 9, 'x')));
    ASSERT_TRUE(progress && std::holds_alternative<wire::Progress>(*progress));
    EXPECT_EQ(std::get<wire::Progress>(*progress).text.size(), wire::longestText);
    const auto left = decoded(wire::encodeLeftOut(std::string(wire::longestText + 9, 'x')));
    ASSERT_TRUE(left && std::holds_alternative<wire::LeftOut>(*left));
    EXPECT_EQ(std::get<wire::LeftOut>(*left).file.size(), wire::longestText);
}

// A child ended part way: every cut of every message is no message, never a shorter one.
TEST(Wire, GivesNothingForAMessageCutShort) {
    // Cuts run from 0, an empty buffer, to one byte short of the whole.
    for (const std::string& whole :
         {wire::encodeProgress("writing"), wire::encodeLeftOut("../paint.mtl"),
          wire::encodeRefusal("a.gltf", "names b.bin"), memoryBytes(), meshBytes(tetrahedron)})
        for (std::size_t cut = 0; cut < whole.size(); ++cut)
            EXPECT_FALSE(decoded(whole.substr(0, cut))) << cut << " of " << whole.size();
}

struct LieCase {
    const char* name;
    std::string bytes;
};

class LyingMessage : public testing::TestWithParam<LieCase> {};

// A message that arrives but contradicts itself must come back as Broken, which differs from the
// empty result given when the bytes run out.
TEST_P(LyingMessage, IsBroken) {
    const auto message = decoded(GetParam().bytes);
    ASSERT_TRUE(message);
    EXPECT_TRUE(std::holds_alternative<wire::Broken>(*message));
}

// Offset of the 64-bit payload length; the 32-bit kind sits at offset 0.
constexpr std::size_t lengthAt = 8;
// The payload's first byte: a mesh has its 64-bit vertex count here and its triangle count 8 bytes
// on, while a refusal has the 32-bit length of its file name.
constexpr std::size_t countsAt = wire::headerSize;

// Each case spoils one field of a good message. "a.obj" and "is empty" make 13 bytes of text, so a
// file length of 14 cannot fit. The bad corner is 4 bytes into the first triangle, its b, set to 4
// where the valid indices are 0 to 3. The "xxxx" supplies the bytes that the longer length
// promises, so that message is not merely cut short.
INSTANTIATE_TEST_SUITE_P(
    Messages, LyingMessage,
    testing::Values(
        LieCase{"UnknownKind", with(wire::encodeProgress("x"), 0, std::uint32_t(6))},
        LieCase{"KindZero", with(wire::encodeProgress("x"), 0, std::uint32_t(0))},
        LieCase{"ProgressLongerThanAnyText",
                with(wire::encodeProgress("x"), lengthAt, std::uint64_t(wire::longestText + 1))},
        LieCase{"LeftOutLongerThanAnyText",
                with(wire::encodeLeftOut("x"), lengthAt, std::uint64_t(wire::longestText + 1))},
        LieCase{"RefusalWithoutRoomForItsFileLength",
                with(wire::encodeRefusal("", ""), lengthAt, std::uint64_t(2)) + "xx"},
        LieCase{"RefusalFileLongerThanTheMessage",
                with(wire::encodeRefusal("a.obj", "is empty"), countsAt, std::uint32_t(14))},
        LieCase{"RefusalOfGigabytes",
                with(wire::encodeRefusal("a", "b"), lengthAt, std::uint64_t(1) << 40)},
        LieCase{"MeshOfMoreVerticesThanTheViewerAddresses",
                with(meshBytes(tetrahedron), countsAt,
                     std::uint64_t(meshalon_import::viewerVertexLimit + 1))},
        LieCase{"MeshOfMoreTrianglesThanAnIndexCounts",
                with(meshBytes(tetrahedron), countsAt + 8, std::uint64_t(UINT32_MAX) + 1)},
        LieCase{"MeshLengthDisagreesWithItsCounts",
                with(meshBytes(tetrahedron), lengthAt,
                     std::uint64_t(wire::meshCountsSize + 4 * wire::pointSize +
                                   3 * wire::triangleSize))},
        LieCase{"MeshShorterThanItsCounts",
                with(meshBytes(tetrahedron), lengthAt, std::uint64_t(8))},
        LieCase{"TriangleCornerPastTheVertices",
                with(meshBytes(tetrahedron),
                     countsAt + wire::meshCountsSize + 4 * wire::pointSize + 4, std::uint32_t(4))},
        LieCase{"MemoryMessageOfAnotherLength",
                with(memoryBytes(), lengthAt, std::uint64_t(wire::memorySize + 4)) + "xxxx"}),
    [](const testing::TestParamInfo<LieCase>& info) { return info.param.name; });

// Counts that lie cost no more than what was sent: two thousand million vertices promised,
// none sent, and the decoder gives up without taking gigabytes.
TEST(Wire, TakesAMeshInPiecesAsItsBytesCome) {
    // The limit itself is still an allowed count; one more is refused as Broken in the cases
    // above.
    const std::uint64_t vertices = meshalon_import::viewerVertexLimit;
    std::string bytes = wire::encodeMeshStart({}, 0);
    // The length has to agree with the vertex count and zero triangles, or the message would be
    // Broken before any point was read.
    bytes = with(bytes, lengthAt, std::uint64_t(wire::meshCountsSize + vertices * wire::pointSize));
    bytes = with(bytes, countsAt, vertices);
    // Ten points' worth of bytes, so the source runs dry after the vertices have begun to arrive.
    bytes += std::string(wire::pointSize * 10, '\0');
    EXPECT_FALSE(decoded(bytes));
}

} // namespace
