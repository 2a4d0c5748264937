// libFuzzer target for meshalon-import. The first byte of an input picks the model format (OBJ,
// STL, PLY, OFF or glTF 2; MESHALON_FUZZ_FORMAT=ply and so on pins one, for a campaign per
// format), the rest is the model file. It is imported as the tool does it: read and merged in a
// bounded child process, turned, centred and scaled here and written as the pair. Whatever
// assimp does must end as an import or a refusal (its crashes, hangs and greed included), never
// as a fault here, a write that fails or a file left in the output folder; an imported mesh is
// loaded back by the viewer's loader, which must find every vertex and triangle. The outcomes
// are counted and printed at exit. Coverage is that of this process (what follows the reading):
// assimp is not instrumented, and the child's counts stay in the child.

#include "tests/support/FuzzSupport.h"
#include "tests/support/PairFolder.h"
#include "tools/import/ModelImport.h"
#include "tools/import/tests/fuzz/ImportChecks.h"

#include <QString>
#include <QTemporaryDir>

#include <sanitizer/common_interface_defs.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <string>
#include <variant>

namespace {

// The first two keep the committed seeds' formats.
constexpr std::array<const char*, 5> formats = {"obj", "stl", "ply", "off", "gltf"};

enum Outcome { imported, refused, crashed, stalled, overMemory, otherReaderEnd, outcomeCount };
std::array<unsigned long, outcomeCount> outcomes{};

void printOutcomes() {
    std::fprintf(stderr,
                 "fuzz_import outcomes: %lu imported, %lu refused, %lu reader crashes, %lu "
                 "readers stalled, %lu over the memory bound, %lu other reader ends\n",
                 outcomes[imported], outcomes[refused], outcomes[crashed], outcomes[stalled],
                 outcomes[overMemory], outcomes[otherReaderEnd]);
}

// In the reading child: a sanitizer's report there is assimp's, and must not be written up
// as this process's crash.
void inReadingChild() {
    __sanitizer_set_death_callback(nullptr);
}

// The format MESHALON_FUZZ_FORMAT pins, or nothing; the first call also sets up the run.
const char* pinnedFormat() {
    static const char* pinned = [] {
        pthread_atfork(nullptr, nullptr, inReadingChild);
        std::atexit(printOutcomes);
        const char* name = std::getenv("MESHALON_FUZZ_FORMAT");
        if (name == nullptr || *name == '\0')
            return static_cast<const char*>(nullptr);
        for (const char* format : formats)
            if (std::strcmp(name, format) == 0)
                return format;
        std::fprintf(stderr, "MESHALON_FUZZ_FORMAT: not one of obj, stl, ply, off, gltf\n");
        std::abort();
    }();
    return pinned;
}

std::string extensionFor(const std::uint8_t* bytes, size_t size) {
    const char* format = pinnedFormat();
    if (format == nullptr)
        format = formats[bytes[0] % formats.size()];
    // glTF 2 comes as JSON or as binary, told apart by the binary one's magic.
    if (std::strcmp(format, "gltf") == 0 && size >= 5 && std::memcmp(bytes + 1, "glTF", 4) == 0)
        return "glb";
    return format;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    if (size == 0)
        return 0;
    const std::string model =
        fuzz::scratchFolder()
            .filePath(QString::fromStdString("model." + extensionFor(bytes, size)))
            .toStdString();
    {
        std::ofstream out(model, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes + 1), std::streamsize(size - 1));
        fuzz::check(bool(out), "cannot write the model file");
    }
    const QString output = fuzz::scratchFolder().filePath("out");

    meshalon_import::ImportOptions options;
    // Bounds for many runs at once on one machine, and a hang that costs little.
    options.bounds.stallSeconds = 1;
    options.bounds.floor = 256u << 20;
    const meshalon_import::ImportOutcome outcome =
        meshalon_import::importIntoFolder(model, output.toStdString(), options);

    fuzz::check(!std::holds_alternative<meshalon_import::WriteFailed>(outcome.end),
                "the pair could not be written");
    fuzz::check(!std::holds_alternative<meshalon_import::ImportStopped>(outcome.end),
                "stopped without a signal");
    if (const auto* done = std::get_if<meshalon_import::Imported>(&outcome.end)) {
        ++outcomes[imported];
        fuzz::checkWritten(done->imported.mesh);
        fuzz::checkLoadedBack(done->imported.mesh, output);
    } else if (std::holds_alternative<meshalon_import::Refusal>(outcome.end)) {
        ++outcomes[refused];
    } else if (const auto* how = std::get_if<meshalon_import::ReaderFailure>(&outcome.end)) {
        ++outcomes[std::holds_alternative<meshalon_import::ReaderCrashed>(*how)   ? crashed
                   : std::holds_alternative<meshalon_import::ReaderStalled>(*how) ? stalled
                   : std::holds_alternative<meshalon_import::ReaderOutOfMemory>(*how)
                       ? overMemory
                       : otherReaderEnd];
    }
    // Whatever the end, the pair or nothing: nothing of the writer's own stays beside it.
    std::error_code error;
    fuzz::check(!std::filesystem::exists(output.toStdString(), error) ||
                    pairFolderOf(output.toStdString()).tidy(),
                "more than the pair left in the output folder");
    return 0;
}
