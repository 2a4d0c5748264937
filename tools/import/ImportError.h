#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace meshimport {

inline constexpr const char* noTrianglesReason =
    "has no triangles (points, lines and collapsed triangles are not faces)";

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

} // namespace meshimport
