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
// link, at the moment of opening: in the confined reading child its policy (Confinement.h),
// which holds for every file the process opens, and elsewhere, or where the kernel has no
// Landlock, openat2 with RESOLVE_BENEATH, name by name. What is opened is what was checked, and
// a model's own words cannot make the reader read whatever the user may read. A refused name is
// kept for leftOut() instead. Where the kernel has neither (before Linux 5.6), only a name in
// the folder itself is opened, never through a link, and any other is refused (refusal()). A
// relative name is taken in the model's folder, whatever the working folder. Each file opened is
// charged to the memory bound (MemoryBudget::charge) from its descriptor, before any of it is read,
// and only that descriptor is read; its reads count as progress (SharedProgress) only for bytes
// beyond the furthest read so far, so that a reader going over the same bytes again and again (one
// of assimp's endless loops) makes none.
class ModelFiles : public Assimp::IOSystem {
public:
    // How a name is kept inside the folder: by the process's policy, by openat2, or where the
    // kernel has neither, by being a name in the folder itself.
    enum class NameCheck { policy, beneath, inFolderOnly };
    // The one this process has: the policy once confined, else openat2 where the kernel has it.
    static NameCheck nameCheckHere();

    // modelPath is resolved already (see ModelReader): its folder is the one files come from.
    ModelFiles(const std::string& modelPath, bool outsideAllowed,
               NameCheck nameCheck = nameCheckHere());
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
    // A name refused because the kernel has no way to keep it inside, whatever the geometry:
    // the model is refused with it.
    bool refusedUnchecked() const { return !unchecked.empty(); }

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
    int openInside(const char* path, int flags) const;

    std::string folder;
    int folderDescriptor = -1;
    const bool allowOutside;
    const NameCheck check;
    // By device and inode: a file is charged once, whatever name it is opened by.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> furthestRead;
    std::uint64_t bytes = 0;
    mutable std::vector<std::string> refused;
    mutable std::vector<std::string> outside;
    mutable std::vector<std::string> unchecked;
    std::set<std::string> openedPaths;
};

} // namespace meshalon_import
