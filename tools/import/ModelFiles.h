#pragma once

#include <assimp/IOSystem.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace meshalon_import {

// Every file that assimp's readers open for one model, each opened relative to the model's
// folder, which is opened once. Unless outside files are allowed, the kernel itself refuses a
// name that leads out of the folder and its subfolders, by "..", an absolute path or a symbolic
// link, at the moment of opening (openat2 with RESOLVE_BENEATH, or where the system lacks it,
// a walk that refuses every symbolic link and ".."): what is opened is what was checked, and a
// model's own words cannot make the reader read whatever the user may read. A refused name is
// kept for leftOut() instead. A relative name is taken in the model's folder, whatever the
// working folder. Each file opened is charged to the memory bound (MemoryBudget::charge) from
// its descriptor, before any of it is read, and only that descriptor is read; its reads count as
// progress (SharedProgress) only for bytes beyond the furthest read so far, so that a reader
// going over the same bytes again and again (one of assimp's endless loops) makes none.
class ModelFiles : public Assimp::IOSystem {
public:
    // modelPath is resolved already (see ModelReader): its folder is the one files come from.
    ModelFiles(const std::string& modelPath, bool allowOutside);
    ~ModelFiles() override;
    ModelFiles(const ModelFiles&) = delete;
    ModelFiles& operator=(const ModelFiles&) = delete;

    bool Exists(const char* path) const override;
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* path, const char* mode) override;
    void Close(Assimp::IOStream* file) override;

    // The files refused as outside the folder that are there, each once, as paths (pathOf),
    // in the order first asked for.
    const std::vector<std::string>& leftOut() const { return outside; }
    // Why the first name refused was, for the user, where it is a file: the name the model
    // gave, which a reader asks for before any guess of its own (a name cut at a space, one a
    // folder up). Empty when none was refused, or the first leads to no file: then the reader's
    // own words say what is missing.
    std::string refusal() const;
    // The same for a path given (pathOf).
    std::string refusalOf(const std::string& path) const;

    // A name as a reader asks for it, as the path that lines name it by: from the model's
    // folder, lexically normal.
    std::string pathOf(const std::string& name) const;
    bool isLeftOut(const std::string& path) const;
    // Whether a file of that path was opened for reading.
    bool wasOpened(const std::string& path) const;

private:
    // A descriptor open for reading on the regular file the name leads to, or -1 with errno
    // set; a name refused as outside is kept.
    int openNamed(const char* path) const;

    std::string folder;
    int folderDescriptor = -1;
    const bool allowOutside;
    // By device and inode: a file is charged once, whatever name it is opened by.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> furthestRead;
    std::uint64_t bytes = 0;
    mutable std::vector<std::string> refused;
    mutable std::vector<std::string> outside;
    std::set<std::string> openedPaths;
};

// Opens relative inside folder, refusing ".." and every symbolic link on the way (errno EXDEV
// for "..", ELOOP for a link): where openat2 is missing. flags are the open's own.
int openWithoutLinks(int folder, const std::string& relative, int flags);

} // namespace meshalon_import
