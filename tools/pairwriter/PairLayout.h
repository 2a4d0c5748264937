#pragma once

#include "tools/pairwriter/OutputFolder.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pairwriter {

// How a folder holds its pair: each pair in a folder of its own, a generation, made current by
// one symbolic link, which the pair's two names lead through:
//
//   face-vertices.txt -> .pair/face-vertices.txt
//   face-index.txt    -> .pair/face-index.txt
//   .pair             -> .pair-Ab12Cd            (the current generation)
//   .pair-Ab12Cd/     face-vertices.txt, face-index.txt
//
// Renaming a new link over ".pair" switches both names at once, so that whoever opens them by
// name, at any moment, finds one whole pair. What a write puts in place under a temporary name
// first is named after it with ".new-" and the letters of its generation: ".pair.new-Ab12Cd".
namespace layout {

inline constexpr const char* currentLink = ".pair";

inline std::string generationPattern() {
    return std::string(currentLink) + "-XXXXXX";
}
// ".face-vertices.txt.new-Ab12Cd", ".pair.new-Ab12Cd".
inline std::string temporaryName(const std::string& name, const std::string& letters) {
    return (name[0] == '.' ? "" : ".") + name + ".new-" + letters;
}
// What one of the pair's names is a link to: ".pair/face-vertices.txt".
inline std::string nameTarget(const std::string& name) {
    return std::string(currentLink) + "/" + name;
}
bool isGeneration(const std::string& name);
bool isTemporary(const std::string& name);

} // namespace layout

// How a file or folder is to be made: like the one it replaces, or as usual.
struct FilePermissions {
    mode_t mode = 0;
    bool owned = false; // owner and group below are the old file's
    uid_t owner = 0;
    gid_t group = 0;
};

// The folder's two names before a write: what each file, and a generation's folder, is to be
// made like, and which names are not yet links into the current generation.
struct PairNames {
    FilePermissions vertexFile;
    FilePermissions indexFile;
    FilePermissions folder;
    std::vector<std::string> toLink;
    // One holds a file of its own (an earlier version's pair): the pair is first kept as a
    // generation, so that the names can become links without a moment of one file of each.
    bool adopt = false;
};

// The names and the current link as they stand; nothing, and the result says why, when a
// folder stands in the place of a name or anything but a link in the place of the link.
std::optional<PairNames> lookAtNames(OutputFolder& output);

// Removes what earlier writes left: every generation but the current one, and every temporary
// link. What cannot be removed stays for the next write; what is not of a write's making
// (other names, files a person put inside a generation) is left alone.
void sweep(OutputFolder& output);

} // namespace pairwriter
