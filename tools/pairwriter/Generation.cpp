#include "tools/pairwriter/Generation.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace pairwriter {

namespace {

// Large enough that the system calls cost nothing beside the formatting.
constexpr std::size_t writeSize = std::size_t{1} << 20;

} // namespace

Generation::Generation(WriteState& state, Pair pair)
    : state(state)
    , pair(pair) {}

Generation::~Generation() {
    if (descriptor >= 0)
        state.files.close(descriptor);
    if (current || folder.empty())
        return;
    if (!link.empty())
        state.takeBack(link, false);
    for (const std::string& path : made)
        state.takeBack(path, false);
    state.takeBack(folder, true);
}

// Named after the folder's unique letters.
std::string Generation::temporary(const std::string& name) const {
    return state.inFolder(layout::temporaryName(name, folder.substr(folder.size() - 6)));
}

bool Generation::make(const FilePermissions& folderPermissions) {
    if (state.stopAsked())
        return false;
    std::string path = state.inFolder(layout::generationPattern());
    errno = 0;
    if (state.files.makeUniqueFolder(path) != 0)
        return state.fail(state.folder,
                          "cannot create a folder for the pair in it: " + systemReason());
    folder = path;
    errno = 0;
    descriptor = state.files.openFolder(folder);
    if (descriptor < 0)
        return state.fail(folder, "cannot open the folder: " + systemReason());
    // mkdtemp makes it private; the pair is meant to be read as the files it replaces.
    errno = 0;
    if (state.files.changeMode(descriptor, folderPermissions.mode) != 0)
        return state.fail(folder, "cannot set the permissions of the folder: " + systemReason());
    if (folderPermissions.owned)
        state.files.changeOwner(descriptor, folderPermissions.owner, folderPermissions.group);
    const std::string temporaryLink = temporary(layout::currentLink);
    errno = 0;
    if (state.files.makeLink(std::filesystem::path(folder).filename(), temporaryLink) != 0) {
        const int error = errno;
        if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS)
            return state.fail(state.folder, "its file system takes no symbolic links (" +
                                                reasonOf(error) +
                                                "), by which the pair is switched whole; "
                                                "choose a folder on another");
        return state.fail(temporaryLink, "cannot create the link: " + reasonOf(error));
    }
    link = temporaryLink;
    return true;
}

template <typename Items, typename Append>
bool Generation::write(const char* name, const Items& items, Append append,
                       const FilePermissions& permissions) {
    // Failures are told by the name that the folder's users know.
    const std::string known = state.inFolder(name);
    if (state.stopAsked())
        return false;
    const std::string path = folder + "/" + name;
    errno = 0;
    const int file = state.files.createFile(path);
    if (file < 0)
        return state.fail(known, "cannot create its new file: " + systemReason());
    made.push_back(path);
    errno = 0;
    bool done = state.files.changeMode(file, permissions.mode) == 0 ||
                state.fail(known, "cannot set the permissions of its new file: " + systemReason());
    if (done && permissions.owned)
        state.files.changeOwner(file, permissions.owner, permissions.group);
    std::string text;
    text.reserve(writeSize + 256);
    for (auto item = items.begin(); done && item != items.end(); ++item) {
        append(text, *item);
        if (text.size() >= writeSize)
            done = writeOut(file, text, known);
    }
    done = done && writeOut(file, text, known) && !state.stopAsked();
    errno = 0;
    done = done && (state.files.sync(file) == 0 ||
                    state.fail(known, "cannot flush to the disk: " + systemReason()));
    errno = 0;
    const bool closed = state.files.close(file) == 0;
    return done && (closed || state.fail(known, "cannot close: " + systemReason()));
}

// All of text, each short write resumed, a stop asked for before each.
bool Generation::writeOut(int file, std::string& text, const std::string& known) {
    for (std::size_t at = 0; at < text.size();) {
        if (state.stopAsked())
            return false;
        errno = 0;
        const ssize_t done = state.files.write(file, text.data() + at, text.size() - at);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return state.fail(known, "cannot write: " + systemReason());
        at += std::size_t(done);
    }
    text.clear();
    return true;
}

bool Generation::writeVertices(const std::vector<meshtext::Point>& points,
                               const FilePermissions& permissions) {
    return write(meshtext::vertexFileName, points, meshtext::appendVertexLine, permissions);
}

bool Generation::writeIndex(const std::vector<meshtext::Triangle>& triangles,
                            const FilePermissions& permissions) {
    return write(meshtext::indexFileName, triangles, meshtext::appendTriangleLine, permissions);
}

bool Generation::take(const char* name) {
    const std::string from = state.inFolder(name);
    struct stat status = {};
    if (::stat(from.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return true;
    const std::string path = folder + "/" + name;
    errno = 0;
    if (state.files.linkOrCopy(from, path) != 0)
        return state.fail(from, "cannot keep it in a folder of its own: " + systemReason());
    made.push_back(path);
    return true;
}

bool Generation::linkNames(const PairNames& names) {
    for (const std::string& name : names.toLink) {
        const std::string path = state.inFolder(name);
        struct stat status = {};
        const bool missing = ::lstat(path.c_str(), &status) != 0;
        const std::string newLink = missing ? path : temporary(name);
        const auto failed = [&] {
            return state.fail(path,
                              "cannot make it a link into the current pair: " + systemReason());
        };
        errno = 0;
        if (state.files.makeLink(layout::nameTarget(name), newLink) != 0)
            return failed();
        made.push_back(newLink);
        errno = 0;
        if (!missing && state.files.rename(newLink, path) != 0)
            return failed();
        if (!missing)
            made.pop_back();
    }
    return true;
}

bool Generation::putInPlace() {
    // Its files are flushed as they are written; then its folder, and the output folder with
    // the folder and its link in it, all before the rename that needs them.
    errno = 0;
    if (state.files.sync(descriptor) != 0)
        return state.fail(folder, "cannot flush the folder to the disk: " + systemReason());
    state.files.close(descriptor);
    descriptor = -1;
    if (!state.syncFolder(state.folder) || state.stopAsked())
        return false;
    const std::string currentLink = state.inFolder(layout::currentLink);
    errno = 0;
    if (state.files.rename(link, currentLink) != 0)
        return state.fail(currentLink, "cannot put the pair in place: " + systemReason());
    link.clear();
    current = true;
    if (pair == Pair::fresh) {
        state.committed = true;
        // Done but for the flush: the new pair is in place, if perhaps not yet on the disk.
        state.result.newPairInPlace = true;
    } else {
        state.result.adopted = true;
    }
    return state.syncFolder(state.folder);
}

} // namespace pairwriter
