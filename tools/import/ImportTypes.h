#pragma once

// The types the stages and the two processes share: the mesh, the bounds on the reading child,
// how the read and the import end, and the error a stage refuses a model with.

#include "tools/meshtext/MeshText.h"
#include "tools/pairwriter/MeshPairWriter.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace meshalon_import {

// The viewer reads face indices with a 32-bit signed conversion: 0 to 2^31 - 1.
constexpr std::uint64_t viewerVertexLimit = std::uint64_t{1} << 31;

// One flat list of triangles over one list of vertices, as the viewer's two files hold it.
struct TriangleMesh {
    std::vector<meshtext::Point> vertices;
    std::vector<meshtext::Triangle> triangles;
};

struct BoundingBox {
    meshtext::Point min;
    meshtext::Point max;
};

inline constexpr const char* noTrianglesReason =
    "has no triangles (points, lines and collapsed triangles are not faces)";

inline constexpr const char* onlyMotionReason =
    "holds only motion (a skeleton and its animation), no mesh";

// When the model has faces but every one has two corners in one place as read: values too
// small for a float (1e-308) read as 0.
inline constexpr const char* collapsedReason =
    "has no triangles: each of its faces has two corners in one place as read (coordinates are "
    "stored as 32-bit floats, which keep about 7 digits and read anything nearer 0 than 1e-45 "
    "as 0)";

// assimp stores coordinates as 32-bit floats: a value beyond their range (1e308) reads as
// infinite, and the reason says so.
inline std::string notFiniteReason(const std::string& vertex) {
    return "has a vertex at (" + vertex +
           "), a coordinate that is not a finite number (coordinates are stored as 32-bit "
           "floats: anything beyond +-3.4e38 is out of their range)";
}

// Why an import stopped, and the file at fault (empty while a stage does not know it yet).
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const std::string& reason, std::string file = {})
        : std::runtime_error(reason)
        , faultyFile(std::move(file)) {}

    const std::string& file() const { return faultyFile; }
    std::string reason() const { return what(); }

private:
    std::string faultyFile;
};

// How far the reading child may go before it is ended as broken.
struct ReadBounds {
    // The longest it may go without getting any further.
    double stallSeconds = 60.0;
    // The longest the whole read may take, progress or not (--time-limit).
    double timeLimitSeconds = 600.0;
    // The most it may hold: perFileByte times the bytes that the files it opened hold on the
    // disk, but never less than floor, nor more than the machine has (machineBytes); exactly
    // fixed where that is not 0 (--memory-limit).
    std::uint64_t floor = 2000000000;
    std::uint64_t perFileByte = 40;
    std::uint64_t fixed = 0;

    std::uint64_t memoryFor(std::uint64_t fileBytes, std::uint64_t machineBytes) const {
        if (fixed != 0)
            return fixed;
        const std::uint64_t most = UINT64_MAX / perFileByte;
        const std::uint64_t grown =
            std::max(floor, fileBytes > most ? UINT64_MAX : fileBytes * perFileByte);
        return std::min(grown, machineBytes);
    }
};

// How the reading child ended, as its parent saw it: one kind of end, each with what that kind
// carries, and what the read cost.

// It sent the merged mesh, in the model's own units, read without the files it names outside
// its folder (leftOut), at a peak held of peakHeld (see MemoryBudget::peak).
struct ReadMesh {
    TriangleMesh mesh;
    std::vector<std::string> leftOut;
    std::uint64_t peakHeld = 0;
};

// The model cannot be imported, and this is why.
struct Refusal {
    std::string file;
    std::string reason;
};

// A signal asked this process to stop; the child was ended.
struct ReadStopped {
    int signal = 0;
};

// A signal of its own fault ended the child (SIGSEGV, SIGABRT, ...).
struct ReaderCrashed {
    int signal = 0;
};

// Another signal ended it, from outside (SIGKILL, ...).
struct ReaderKilled {
    int signal = 0;
};

// It got no further for stallSeconds and was ended.
struct ReaderStalled {
    double stallSeconds = 0.0;
};

// It read for longer than the bound on the whole read, limitSeconds, and was ended.
struct ReaderOverTime {
    double limitSeconds = 0.0;
};

// It asked for more than the memory bound, limit, while reading files that hold fileBytes on
// the disk in all.
struct ReaderOutOfMemory {
    std::uint64_t limit = 0;
    std::uint64_t fileBytes = 0;
    int files = 0;
};

// It ended without an answer, or with a broken one.
struct ReaderNoAnswer {
    int exitStatus = 0;
};

// It could not be started.
struct ReaderNotStarted {
    std::string reason;
};

using ReaderFailure = std::variant<ReaderCrashed, ReaderKilled, ReaderStalled, ReaderOverTime,
                                   ReaderOutOfMemory, ReaderNoAnswer, ReaderNotStarted>;

// For measuring: the child's peak resident memory, its peak held (see MemoryBudget::peak), and
// the longest it went without getting further.
struct ReadFigures {
    long peakKilobytes = 0;
    std::uint64_t peakHeld = 0;
    double longestQuietSeconds = 0.0;
};

struct ReadOutcome {
    std::variant<ReadMesh, Refusal, ReadStopped, ReaderFailure> end = ReaderNoAnswer{};
    ReadFigures figures;
};

// How an import into a folder ended: one kind of end, each with what that kind carries, and
// what the read cost.

struct ImportedMesh {
    TriangleMesh mesh;     // upright, centred and fitted to the view
    BoundingBox sourceBox; // where the model was, in its own units
    // The files the model named outside its folder, which it was read without.
    std::vector<std::string> leftOut;
};

// The new pair is in place.
struct Imported {
    ImportedMesh imported;
};

// The pair could not be written: writing says where and why.
struct WriteFailed {
    pairwriter::PairWriteResult writing;
};

// A signal asked to stop, while reading or while writing: writing says which pair the folder
// holds, and what the write left (nothing, when the stop came while reading).
struct ImportStopped {
    int signal = 0;
    pairwriter::PairWriteResult writing;
};

struct ImportOutcome {
    // A refusal names the file and the reason; a reader failure says how the reading child
    // ended.
    std::variant<Imported, Refusal, ReaderFailure, WriteFailed, ImportStopped> end =
        ReaderNoAnswer{};
    ReadFigures reading;
};

} // namespace meshalon_import
