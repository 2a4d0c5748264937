#pragma once

#include <assimp/Importer.hpp>

#include <string>
#include <vector>

struct aiScene;

namespace meshalon_import {

// Reads a model file with assimp, prepared for merging: triangulated, with everything but the
// positions dropped. Every step forward (bytes of a file not read before, a reader's own
// progress, a post-processing step) is counted in SharedProgress, and every file the reader
// opens is charged to the memory bound before any of it is read. The model's path is resolved
// once: a model reached through a symbolic link is read as its target, and the files it names
// are looked for beside that. Files outside the model's folder are not read unless
// allowOutside (see ModelFiles): the geometry comes first, so a model whose meshes are read
// without them is read, and leftOut() names them; one whose geometry needs them is refused.
// What assimp makes in place of geometry is not taken for it: a scene with a part that it loads
// as a model of its own (a LightWave scene's object) and that gave nothing is refused naming
// that file, and a skeleton or node tree drawn as a mesh, as in a motion file, has no faces.
class ModelReader {
public:
    explicit ModelReader(bool outsideAllowed = false);

    // The scene stays valid while the reader lives and reads nothing else.
    // Throws ImportError naming the file when it cannot be read.
    const aiScene& read(const std::string& path);
    // The files the model named outside its folder, which the scene was read without.
    const std::vector<std::string>& leftOut() const { return outside; }

private:
    const bool allowOutside;
    Assimp::Importer importer;
    std::vector<std::string> outside;
};

} // namespace meshalon_import
