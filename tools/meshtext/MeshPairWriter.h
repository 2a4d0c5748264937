#pragma once

// Writes the vertex and index files of one mesh as a pair: either both are replaced or
// neither is. Qt-free, like the rest of meshtext.

#include "MeshText.h"

#include <optional>
#include <string>
#include <vector>

namespace meshtext {

inline constexpr const char* vertexFileName = "face-vertices.txt";
inline constexpr const char* indexFileName = "face-index.txt";

struct PairWriteFailure {
    std::string path;   // the file or folder at fault
    std::string reason; // e.g. "cannot write: No space left on device"
};

// Writes face-vertices.txt and face-index.txt into folder, which is created if it does not
// exist (its parent must). Both files are first written in full to temporary files beside
// them and only then renamed over the old ones; if the second rename fails, the first is
// undone. On any failure the folder is as it was before: no temporary files, no half pair,
// not even the folder if this call created it.
std::optional<PairWriteFailure> writeMeshPair(const std::string& folder,
                                              const std::vector<Point>& points,
                                              const std::vector<Triangle>& triangles);

} // namespace meshtext
