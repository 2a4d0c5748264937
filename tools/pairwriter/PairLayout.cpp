/*
 * Looks at what a folder holds before a write and clears away what earlier writes left.
 * lookAtNames checks the current link and the pair's two names, and reports which need linking,
 * whether an old pair must be kept, and the permissions to copy; it changes nothing on the disk.
 * sweep lists the folder, picks entries by name pattern and type, and removes them through the
 * output's FileSystem. Both compare files by device and inode, so the path a file was reached by
 * does not matter.
 */
#include "tools/pairwriter/PairLayout.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace pairwriter {

namespace {

constexpr const char* pairNames[] = {meshtext::vertexFileName, meshtext::indexFileName};

// The names mkdtemp makes from a pattern: six letters or digits in place of the X's.
bool isUniqueNameOf(const std::string& name, const std::string& prefix) {
    // The size is checked first, so exactly six characters remain to test after the prefix:
    // ".pair-Ab12Cd" passes with its 6 + 6 characters, ".pair-Ab12C" does not. The cast keeps
    // isalnum defined for bytes above 127.
    return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

mode_t currentUmask() {
    // The only way to read it is to set it; put it straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Like the file the name gives now, if it gives one.
FilePermissions permissionsOf(const std::string& path) {
    FilePermissions permissions;
    // The fallback where no regular file is found: with a umask of 022, 0666 becomes 0644.
    permissions.mode = 0666 & ~currentUmask();
    struct stat status = {};
    // stat follows links, so a name that already leads into the current generation gives the mode
    // of the file there.
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        permissions = {status.st_mode & 07777,
                       status.st_uid != ::geteuid() || status.st_gid != ::getegid(), status.st_uid,
                       status.st_gid};
    return permissions;
}

} // namespace

bool layout::isGeneration(const std::string& name) {
    return isUniqueNameOf(name, std::string(currentLink) + "-");
}

bool layout::isTemporary(const std::string& name) {
    return isUniqueNameOf(name, temporaryName(currentLink, "")) ||
           std::any_of(std::begin(pairNames), std::end(pairNames), [&name](const char* pair) {
               return isUniqueNameOf(name, temporaryName(pair, ""));
           });
}

std::optional<PairNames> lookAtNames(OutputFolder& output) {
    struct stat status = {};
    const std::string link = output.inFolder(layout::currentLink);
    // lstat judges the entry itself, so a link whose generation is gone still passes, and so does
    // a missing entry.
    if (::lstat(link.c_str(), &status) == 0 && !S_ISLNK(status.st_mode)) {
        output.fail(link, "is in the way of the link to the current pair");
        return std::nullopt;
    }
    PairNames names;
    for (const char* name : pairNames) {
        const std::string path = output.inFolder(name);
        std::error_code error;
        if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            output.fail(path, "is a folder, in the way of the file");
            return std::nullopt;
        }
        // For a plain file or a missing name read_symlink sets error and gives an empty path,
        // which equals no target, so the name goes on to be linked.
        if (std::filesystem::read_symlink(path, error) == layout::nameTarget(name))
            continue;
        names.toLink.push_back(name);
        // A file of its own, unless it is the current generation's already, as a write cut short
        // between the names leaves it.
        struct stat file = {};
        struct stat current = {};
        // Stays true once either name has set it. A name that leads to no file is linked but gives
        // nothing to adopt.
        names.adopt = names.adopt ||
                      (::stat(path.c_str(), &file) == 0 &&
                       (::stat(output.inFolder(layout::nameTarget(name)).c_str(), &current) != 0 ||
                        !sameFile(file, current)));
    }
    names.vertexFile = permissionsOf(output.inFolder(meshtext::vertexFileName));
    names.indexFile = permissionsOf(output.inFolder(meshtext::indexFileName));
    names.folder = names.vertexFile;
    // A folder needs its search bits, so only the owner comes from the vertex file: with a umask
    // of 022 the mode is 0755.
    names.folder.mode = 0777 & ~currentUmask();
    return names;
}

void sweep(OutputFolder& output) {
    struct stat current = {};
    const bool named = ::stat(output.inFolder(layout::currentLink).c_str(), &current) == 0;
    // In order, so that each write takes the same steps.
    std::set<std::string> generations;
    std::set<std::string> temporaries;
    std::error_code error;
    // Names are collected first and removed afterwards, so the listing is not disturbed by
    // removals.
    for (const auto& entry : std::filesystem::directory_iterator(output.path, error)) {
        const std::string name = entry.path().filename().string();
        struct stat status = {};
        if (::lstat(entry.path().c_str(), &status) != 0)
            continue;
        // The current generation is spared by identity, not by the link's text; when the link
        // leads nowhere, no generation is spared.
        if (layout::isGeneration(name) && S_ISDIR(status.st_mode) &&
            !(named && sameFile(status, current)))
            generations.insert(name);
        else if (layout::isTemporary(name) && !S_ISDIR(status.st_mode))
            temporaries.insert(name);
    }
    for (const std::string& name : temporaries)
        output.files.remove(output.inFolder(name));
    for (const std::string& name : generations) {
        // The two pair files go first, because the folder can be removed only once it is empty.
        for (const char* file : pairNames) {
            const std::string path = output.inFolder(name) + "/" + file;
            struct stat status = {};
            if (::lstat(path.c_str(), &status) == 0)
                output.files.remove(path);
        }
        output.files.removeFolder(output.inFolder(name));
    }
}

} // namespace pairwriter
