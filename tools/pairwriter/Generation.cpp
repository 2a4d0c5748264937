/*
 * Builds one pair in a folder of its own and makes it current by a single rename. The order is
 * make, then write or take, then linkNames for the new pair, then putInPlace; each returns false
 * at its first failure. Along the way folder, link and made record what exists on the disk, and
 * the destructor takes back what they still hold unless current has been set. So each must be
 * updated as soon as the disk changes, neither before nor later.
 */
#include "tools/pairwriter/Generation.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace pairwriter {

namespace {

// Large enough that the system calls cost nothing beside the formatting.
constexpr std::size_t writeSize = std::size_t{1} << 20;

} // namespace

Generation::Generation(OutputFolder& into, Pair which)
    : output(into)
    , pair(which) {}

Generation::~Generation() {
    if (descriptor >= 0)
        output.files.close(descriptor);
    if (current || folder.empty())
        return;
    if (!link.empty())
        output.takeBack(link, false);
    for (const std::string& path : made)
        output.takeBack(path, false);
    // Last, since a folder can be removed only once it is empty.
    output.takeBack(folder, true);
}

// Named after the folder's unique letters.
std::string Generation::temporary(const std::string& name) const {
    // The six letters that mkdtemp filled in end the path, so folder must be set before this is
    // called; on an empty one substr would throw.
    return output.inFolder(layout::temporaryName(name, folder.substr(folder.size() - 6)));
}

bool Generation::make(const FilePermissions& folderPermissions) {
    if (output.stopAsked())
        return false;
    std::string path = output.inFolder(layout::generationPattern());
    if (output.files.makeUniqueFolder(path) != 0)
        return output.fail(output.path,
                           "cannot create a folder for the pair in it: " + systemReason());
    // Recorded before the next step can fail, so that the destructor removes the folder.
    folder = path;
    descriptor = output.files.openFolder(folder);
    if (descriptor < 0)
        return output.fail(folder, "cannot open the folder: " + systemReason());
    // mkdtemp makes it private; the pair is meant to be read as the files it replaces.
    if (output.files.changeMode(descriptor, folderPermissions.mode) != 0)
        return output.fail(folder, "cannot set the permissions of the folder: " + systemReason());
    // The result is passed over on purpose: the owner is kept only where the system allows it, and
    // a refusal does not end the write.
    if (folderPermissions.owned)
        output.files.changeOwner(descriptor, folderPermissions.owner, folderPermissions.group);
    const std::string temporaryLink = temporary(layout::currentLink);
    // The target is the folder's bare name, which is resolved from where the link stands, so the
    // link still holds if the output folder is moved.
    if (output.files.makeLink(std::filesystem::path(folder).filename(), temporaryLink) != 0) {
        const int error = errno;
        if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS)
            return output.fail(output.path, "its file system takes no symbolic links (" +
                                                reasonOf(error) +
                                                "), by which the pair is switched whole; "
                                                "choose a folder on another");
        return output.fail(temporaryLink, "cannot create the link: " + reasonOf(error));
    }
    link = temporaryLink;
    return true;
}

template <typename Items, typename Append>
bool Generation::write(const char* name, const Items& items, Append append,
                       const FilePermissions& permissions) {
    // Failures are told by the name that the folder's users know.
    const std::string known = output.inFolder(name);
    if (output.stopAsked())
        return false;
    const std::string path = folder + "/" + name;
    const int file = output.files.createFile(path);
    if (file < 0)
        return output.fail(known, "cannot create its new file: " + systemReason());
    made.push_back(path);
    // From here a failure only makes done false instead of returning, so that the close below is
    // always reached.
    bool done = output.files.changeMode(file, permissions.mode) == 0 ||
                output.fail(known, "cannot set the permissions of its new file: " + systemReason());
    if (done && permissions.owned)
        output.files.changeOwner(file, permissions.owner, permissions.group);
    std::string text;
    // A line is added while text is still below writeSize, so the spare 256 bytes take the line
    // that crosses the mark without a reallocation.
    text.reserve(writeSize + 256);
    for (auto item = items.begin(); done && item != items.end(); ++item) {
        append(text, *item);
        if (text.size() >= writeSize)
            done = writeOut(file, text, known);
    }
    // Writes what is left below writeSize. With no items text is empty, writeOut has nothing to
    // do, and the file is left empty.
    done = done && writeOut(file, text, known) && !output.stopAsked();
    done = done && (output.files.sync(file) == 0 ||
                    output.fail(known, "cannot flush to the disk: " + systemReason()));
    const bool closed = output.files.close(file) == 0;
    // A failed close is told only if all went well before it, so the first reason stands.
    return done && (closed || output.fail(known, "cannot close: " + systemReason()));
}

// All of text, each short write resumed, a stop asked for before each.
bool Generation::writeOut(int file, std::string& text, const std::string& known) {
    for (std::size_t at = 0; at < text.size();) {
        if (output.stopAsked())
            return false;
        // A write that returns 0 sets no errno; clearing it keeps an older reason out of the
        // message.
        errno = 0;
        const ssize_t done = output.files.write(file, text.data() + at, text.size() - at);
        // Nothing was written, so at stays, and the next turn asks for a stop again before it
        // retries.
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return output.fail(known, "cannot write: " + systemReason());
        at += std::size_t(done);
    }
    text.clear();
    return true;
}

bool Generation::write(const std::vector<meshtext::Point>& points,
                       const std::vector<meshtext::Triangle>& triangles, const PairNames& names) {
    return write(meshtext::vertexFileName, points, meshtext::appendVertexLine, names.vertexFile) &&
           write(meshtext::indexFileName, triangles, meshtext::appendTriangleLine, names.indexFile);
}

bool Generation::take(const char* name) {
    const std::string from = output.inFolder(name);
    struct stat status = {};
    // A name that gives no regular file is no failure; the generation just goes without it. stat
    // follows links, so a link to a regular file counts.
    if (::stat(from.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return true;
    const std::string path = folder + "/" + name;
    if (output.files.linkOrCopy(from, path) != 0)
        return output.fail(from, "cannot keep it in a folder of its own: " + systemReason());
    made.push_back(path);
    return true;
}

bool Generation::linkNames(const PairNames& names) {
    for (const std::string& name : names.toLink) {
        const std::string path = output.inFolder(name);
        struct stat status = {};
        // lstat does not follow links, so a link that leads nowhere still counts as present and is
        // replaced by a rename.
        const bool missing = ::lstat(path.c_str(), &status) != 0;
        const std::string newLink = missing ? path : temporary(name);
        const auto failed = [&] {
            return output.fail(path,
                               "cannot make it a link into the current pair: " + systemReason());
        };
        if (output.files.makeLink(layout::nameTarget(name), newLink) != 0)
            return failed();
        // A link put where nothing was stays in made and goes if the pair never becomes current.
        // One made under a temporary name is listed only until its rename, after which that name
        // no longer exists.
        made.push_back(newLink);
        if (!missing && output.files.rename(newLink, path) != 0)
            return failed();
        if (!missing)
            made.pop_back();
    }
    return true;
}

bool Generation::putInPlace() {
    // Its files are flushed as they are written; then its folder, and the output folder with
    // the folder and its link in it, all before the rename that needs them.
    if (output.files.sync(descriptor) != 0)
        return output.fail(folder, "cannot flush the folder to the disk: " + systemReason());
    output.files.close(descriptor);
    // Keeps the destructor from closing the descriptor a second time.
    descriptor = -1;
    if (!output.sync(output.path) || output.stopAsked())
        return false;
    const std::string currentLink = output.inFolder(layout::currentLink);
    if (output.files.rename(link, currentLink) != 0)
        return output.fail(currentLink, "cannot put the pair in place: " + systemReason());
    // The rename used up the temporary link, and from here the destructor must leave the
    // generation alone.
    link.clear();
    current = true;
    // The new pair done but for the flush: in place, if perhaps not yet on the disk.
    if (pair == Pair::fresh)
        output.result.newPairInPlace = true;
    else
        output.result.adopted = true;
    // If this flush fails the caller gets false, but current is already set, so the pair stays in
    // place.
    return output.sync(output.path);
}

} // namespace pairwriter
