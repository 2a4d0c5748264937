#pragma once

#include <assimp/Importer.hpp>

#include <string>

struct aiScene;

namespace meshimport {

// Reads a model file with assimp, prepared for merging: triangulated, corners joined by
// position alone, degenerate triangles removed and points and lines split off.
class ModelReader {
public:
    ModelReader();

    // The scene stays valid while the reader lives and reads nothing else.
    // Throws ImportError naming the file when it cannot be read.
    const aiScene& read(const std::string& path);

private:
    Assimp::Importer importer;
};

} // namespace meshimport
