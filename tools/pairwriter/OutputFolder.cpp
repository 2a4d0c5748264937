#include "tools/pairwriter/OutputFolder.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace pairwriter {

namespace {

std::string parentOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

bool isFolder(const std::string& path) {
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

OutputFolder::OutputFolder(WriteState& state)
    : state(state) {}

OutputFolder::~OutputFolder() {
    // Deepest first, and only while empty: a writer waiting for the lock may be in one.
    if (!state.committed)
        for (auto path = created.rbegin(); path != created.rend(); ++path)
            state.takeBack(*path, true);
    close();
}

void OutputFolder::close() {
    if (state.folderDescriptor >= 0)
        state.files.close(state.folderDescriptor);
    state.folderDescriptor = -1;
}

// One that made the folder (or a parent) and then stops removes it again, perhaps under
// another that was waiting for the lock; that one starts over and makes it anew.
bool OutputFolder::reach() {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        Step step = makeFolder();
        if (step == Step::done)
            step = openAndLock();
        if (step != Step::again)
            return step == Step::done;
    }
    return state.fail(state.folder, "cannot create the folder: other writers keep removing it");
}

// The folder and any missing parents; each new one is flushed into its parent. A folder
// that another writer makes at the same time is as good as one made here.
OutputFolder::Step OutputFolder::makeFolder() {
    std::vector<std::string> missing;
    for (std::string path = state.folder;; path = parentOf(path)) {
        struct stat status = {};
        if (::stat(path.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                return failed(path, "is not a folder");
            break;
        }
        if (errno != ENOENT)
            return failed(path, "cannot create the folder: " + systemReason());
        missing.push_back(path);
    }
    for (auto path = missing.rbegin(); path != missing.rend(); ++path) {
        if (state.stopAsked())
            return Step::failed;
        errno = 0;
        if (state.files.makeFolder(*path, 0777) != 0) {
            const int error = errno;
            if (error == EEXIST && isFolder(*path))
                continue;
            // The parent made a moment ago is gone again: another writer removed it.
            if (error == ENOENT && !isFolder(parentOf(*path)))
                return Step::again;
            return failed(*path, "cannot create the folder: " + reasonOf(error));
        }
        created.push_back(*path);
        if (!state.syncFolder(parentOf(*path)))
            return Step::failed;
    }
    return Step::done;
}

OutputFolder::Step OutputFolder::openAndLock() {
    errno = 0;
    state.folderDescriptor = state.files.openFolder(state.folder);
    if (state.folderDescriptor < 0)
        return errno == ENOENT ? Step::again
                               : failed(state.folder, "cannot open the folder: " + systemReason());
    // Where the file system has no locks, writers are on their own, as before.
    while (state.files.lockFolder(state.folderDescriptor) != 0 && errno == EINTR)
        if (state.stopAsked())
            return Step::failed;
    if (state.stopAsked())
        return Step::failed;
    // The folder locked must still be the one at its path.
    struct stat locked = {};
    struct stat named = {};
    if (::fstat(state.folderDescriptor, &locked) == 0 &&
        ::stat(state.folder.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
        locked.st_ino == named.st_ino)
        return Step::done;
    close();
    return Step::again;
}

OutputFolder::Step OutputFolder::failed(const std::string& path, const std::string& reason) {
    state.fail(path, reason);
    return Step::failed;
}

} // namespace pairwriter
