// libFuzzer target for the reader's wire format, the decoder that stands between a reading child
// that may have crashed part way or had its memory overwritten and the importer that writes:
// any bytes decode, message after message, to messages within the limits (texts no longer than
// the longest, every triangle over vertices that were sent) or to nothing or a broken one,
// and each message decoded reads back the same after encoding it again.

#include "tests/support/FuzzSupport.h"
#include "tools/import/ReaderWire.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

namespace wire = meshalon_import::wire;

struct Buffer {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t at = 0;

    bool take(void* into, std::size_t count) {
        if (size - at < count)
            return false;
        std::memcpy(into, bytes + at, count);
        at += count;
        return true;
    }
};

std::string encoded(const wire::Message& message) {
    if (const auto* progress = std::get_if<wire::Progress>(&message))
        return wire::encodeProgress(progress->text);
    if (const auto* left = std::get_if<wire::LeftOut>(&message))
        return wire::encodeLeftOut(left->file);
    if (const auto* refusal = std::get_if<meshalon_import::Refusal>(&message))
        return wire::encodeRefusal(refusal->file, refusal->reason);
    if (const auto* memory = std::get_if<meshalon_import::ReaderOutOfMemory>(&message)) {
        const auto bytes = wire::encodeMemoryExceeded(memory->limit, memory->fileBytes,
                                                      std::uint32_t(memory->files));
        return std::string(bytes.data(), bytes.size());
    }
    const meshalon_import::ReadMesh& mesh = std::get<meshalon_import::ReadMesh>(message);
    std::string bytes = wire::encodeMeshStart(mesh.mesh, mesh.peakHeld);
    bytes.append(reinterpret_cast<const char*>(mesh.mesh.vertices.data()),
                 mesh.mesh.vertices.size() * wire::pointSize);
    bytes.append(reinterpret_cast<const char*>(mesh.mesh.triangles.data()),
                 mesh.mesh.triangles.size() * wire::triangleSize);
    return bytes;
}

void checkWithinLimits(const wire::Message& message) {
    if (const auto* progress = std::get_if<wire::Progress>(&message)) {
        fuzz::check(progress->text.size() <= wire::longestText, "a progress text too long");
    } else if (const auto* left = std::get_if<wire::LeftOut>(&message)) {
        fuzz::check(left->file.size() <= wire::longestText, "a name left out too long");
    } else if (const auto* refusal = std::get_if<meshalon_import::Refusal>(&message)) {
        fuzz::check(refusal->file.size() <= wire::longestText &&
                        refusal->reason.size() <= wire::longestText,
                    "a refusal too long");
    } else if (const auto* mesh = std::get_if<meshalon_import::ReadMesh>(&message)) {
        const std::size_t count = mesh->mesh.vertices.size();
        fuzz::check(count <= meshalon_import::viewerVertexLimit,
                    "more vertices than the viewer reads");
        for (const meshtext::Triangle& t : mesh->mesh.triangles)
            fuzz::check(t.a < count && t.b < count && t.c < count, "a corner past the vertices");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    Buffer buffer{bytes, size};
    const wire::Source source = [&buffer](void* into, std::size_t count) {
        return buffer.take(into, count);
    };
    for (;;) {
        const std::optional<wire::Message> message = wire::decode(source);
        if (!message || std::holds_alternative<wire::Broken>(*message))
            return 0;
        checkWithinLimits(*message);
        const std::string again = encoded(*message);
        Buffer reread{reinterpret_cast<const std::uint8_t*>(again.data()), again.size()};
        const std::optional<wire::Message> back = wire::decode(
            [&reread](void* into, std::size_t count) { return reread.take(into, count); });
        fuzz::check(back && back->index() == message->index() && reread.at == again.size() &&
                        encoded(*back) == again,
                    "a message does not read back the same");
        // The child's last message ends the exchange; what follows is not read.
        if (!std::holds_alternative<wire::Progress>(*message) &&
            !std::holds_alternative<wire::LeftOut>(*message))
            return 0;
    }
}
