#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace meshalon_import {

inline constexpr const char* noTrianglesReason =
    "has no triangles (points, lines and collapsed triangles are not faces)";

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

} // namespace meshalon_import
