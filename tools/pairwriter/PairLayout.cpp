#include "tools/pairwriter/PairLayout.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace pairwriter {

namespace {

constexpr const char* pairNames[] = {meshtext::vertexFileName, meshtext::indexFileName};

// The names mkdtemp makes from a pattern: six letters or digits in place of the X's.
bool isUniqueNameOf(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

std::string temporaryPrefix(const std::string& name) {
    return (name[0] == '.' ? "" : ".") + name + ".new-";
}

mode_t currentUmask() {
    // The only way to read it is to set it; put it straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Like the file the name gives now, if it gives one.
FilePermissions permissionsOf(const std::string& path, mode_t usual) {
    FilePermissions permissions;
    struct stat status = {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        permissions.mode = status.st_mode & 07777;
        permissions.owned = status.st_uid != ::geteuid() || status.st_gid != ::getegid();
        permissions.owner = status.st_uid;
        permissions.group = status.st_gid;
    } else {
        permissions.mode = usual & ~currentUmask();
    }
    return permissions;
}

std::string linkText(const std::string& path) {
    std::error_code error;
    return std::filesystem::read_symlink(path, error).string();
}

} // namespace

namespace layout {

std::string generationPattern() {
    return std::string(currentLink) + "-XXXXXX";
}

std::string temporaryName(const std::string& name, const std::string& letters) {
    return temporaryPrefix(name) + letters;
}

std::string nameTarget(const std::string& name) {
    return std::string(currentLink) + "/" + name;
}

bool isGeneration(const std::string& name) {
    return isUniqueNameOf(name, std::string(currentLink) + "-");
}

bool isTemporary(const std::string& name) {
    return isUniqueNameOf(name, temporaryPrefix(currentLink)) ||
           std::any_of(std::begin(pairNames), std::end(pairNames), [&name](const char* pair) {
               return isUniqueNameOf(name, temporaryPrefix(pair));
           });
}

} // namespace layout

std::optional<PairNames> lookAtNames(WriteState& state) {
    struct stat status = {};
    const std::string link = state.inFolder(layout::currentLink);
    if (::lstat(link.c_str(), &status) == 0 && !S_ISLNK(status.st_mode)) {
        state.fail(link, "is in the way of the link to the current pair");
        return std::nullopt;
    }
    PairNames names;
    for (const char* name : pairNames) {
        const std::string path = state.inFolder(name);
        if (::lstat(path.c_str(), &status) != 0) {
            names.toLink.push_back(name);
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            state.fail(path, "is a folder, in the way of the file");
            return std::nullopt;
        }
        if (S_ISLNK(status.st_mode) && linkText(path) == layout::nameTarget(name))
            continue;
        names.toLink.push_back(name);
        // Unless it is the current generation's file already, as a write cut short between the
        // names leaves it.
        struct stat file = {};
        struct stat current = {};
        names.adopt = names.adopt ||
                      (::stat(path.c_str(), &file) == 0 &&
                       (::stat(state.inFolder(layout::nameTarget(name)).c_str(), &current) != 0 ||
                        file.st_dev != current.st_dev || file.st_ino != current.st_ino));
    }
    names.vertexFile = permissionsOf(state.inFolder(meshtext::vertexFileName), 0666);
    names.indexFile = permissionsOf(state.inFolder(meshtext::indexFileName), 0666);
    names.folder = names.vertexFile;
    names.folder.mode = 0777 & ~currentUmask();
    return names;
}

void sweep(WriteState& state) {
    struct stat current = {};
    const bool named = ::stat(state.inFolder(layout::currentLink).c_str(), &current) == 0;
    std::vector<std::string> generations;
    std::vector<std::string> temporaries;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(state.folder, error)) {
        const std::string name = entry.path().filename().string();
        struct stat status = {};
        if (::lstat(entry.path().c_str(), &status) != 0)
            continue;
        if (layout::isGeneration(name) && S_ISDIR(status.st_mode) &&
            !(named && status.st_dev == current.st_dev && status.st_ino == current.st_ino))
            generations.push_back(name);
        else if (layout::isTemporary(name) && !S_ISDIR(status.st_mode))
            temporaries.push_back(name);
    }
    std::sort(generations.begin(), generations.end());
    std::sort(temporaries.begin(), temporaries.end());
    for (const std::string& name : temporaries)
        state.files.remove(state.inFolder(name));
    for (const std::string& name : generations) {
        for (const char* file : pairNames) {
            const std::string path = state.inFolder(name) + "/" + file;
            struct stat status = {};
            if (::lstat(path.c_str(), &status) == 0)
                state.files.remove(path);
        }
        state.files.removeFolder(state.inFolder(name));
    }
}

} // namespace pairwriter
