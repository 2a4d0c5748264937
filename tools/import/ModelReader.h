#pragma once

#include <assimp/Importer.hpp>

#include <cstdint>
#include <functional>
#include <string>

struct aiScene;

namespace meshalon_import {

// Reads a model file with assimp, prepared for merging: triangulated, with everything but the
// positions dropped. Every step forward (bytes of a file not read before, a reader's own
// progress, a post-processing step) is counted in SharedProgress, and every file the reader
// opens is told to filesOpened with the size of all opened so far, before any of it is read.
// Files outside the model's folder are refused unless allowOutside (see ModelFiles).
class ModelReader {
public:
    using FilesOpened = std::function<void(std::uint64_t bytes, int files)>;

    explicit ModelReader(bool allowOutside = false, FilesOpened filesOpened = {});

    // The scene stays valid while the reader lives and reads nothing else.
    // Throws ImportError naming the file when it cannot be read.
    const aiScene& read(const std::string& path);

private:
    const bool allowOutside;
    const FilesOpened filesOpened;
    Assimp::Importer importer;
};

} // namespace meshalon_import
