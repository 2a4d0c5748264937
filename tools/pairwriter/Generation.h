#pragma once

#include "tools/meshtext/MeshText.h"
#include "tools/pairwriter/OutputFolder.h"
#include "tools/pairwriter/PairLayout.h"

#include <string>
#include <vector>

namespace pairwriter {

// One generation of the pair (see PairLayout.h): a folder of its own in the output folder,
// filled, flushed to the disk with its files, and made current by renaming a link to it over
// the current link. Until then it is this write's alone and goes with it: its files, its
// folder, its link and the links made for the folder's names are removed again, and what
// cannot be is named in the result.
class Generation {
public:
    enum class Pair {
        fresh, // the new pair: once current, the write is done
        kept,  // the pair the folder's names give now, kept as a generation before they are links
    };

    Generation(OutputFolder& into, Pair which);
    ~Generation();
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;

    // The folder, and the link to it under a temporary name, so that a file system without
    // symbolic links is refused before anything is written. Each false, and the result says
    // why (or that a stop was asked for), when it fails.
    bool make(const FilePermissions& folderPermissions);
    bool write(const std::vector<meshtext::Point>& points,
               const std::vector<meshtext::Triangle>& triangles, const PairNames& names);
    // The file that the output folder's name gives now, if any: linked, where the file system
    // can, else copied.
    bool take(const char* name);
    // The names of names.toLink made links through the current link, each by one rename where
    // it stands for a file of its own, or made where it is missing.
    bool linkNames(const PairNames& names);
    bool putInPlace();

private:
    template <typename Items, typename Append>
    bool write(const char* name, const Items& items, Append append,
               const FilePermissions& permissions);
    bool writeOut(int file, std::string& text, const std::string& known);
    std::string temporary(const std::string& name) const;

    OutputFolder& output;
    const Pair pair;
    std::string folder; // once made
    int descriptor = -1;
    std::vector<std::string> made; // files in the folder, and links made where nothing was
    std::string link;              // until renamed
    bool current = false;
};

} // namespace pairwriter
