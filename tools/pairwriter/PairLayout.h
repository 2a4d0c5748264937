#pragma once

#include "tools/pairwriter/WriteState.h"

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

std::string generationPattern(); // ".pair-XXXXXX", for mkdtemp
// "face-vertices.txt" -> ".face-vertices.txt.new-Ab12Cd", ".pair" -> ".pair.new-Ab12Cd".
std::string temporaryName(const std::string& name, const std::string& letters);
// What one of the pair's names is a link to: ".pair/face-vertices.txt".
std::string nameTarget(const std::string& name);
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

// What the folder's two names are before a write: what each file is to be made like, and which
// are not yet links into the current generation.
struct PairNames {
    FilePermissions vertexFile;
    FilePermissions indexFile;
    FilePermissions folder; // of a generation
    std::vector<std::string> toLink;
    // One of them holds a file of its own (an earlier version's pair): the pair is first made a
    // generation, so that the names can become links without a moment of one of each.
    bool adopt = false;
};

// The names and the current link as they stand; nothing, and the result says why, when a
// folder stands in the place of a name or anything but a link in the place of the link.
std::optional<PairNames> lookAtNames(WriteState& state);

// Removes what earlier writes left: every generation but the current one, and every temporary
// link. What cannot be removed stays for the next write; what is not of a write's making
// (other names, files a person put inside a generation) is left alone.
void sweep(WriteState& state);

} // namespace pairwriter
