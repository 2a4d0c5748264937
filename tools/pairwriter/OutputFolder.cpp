#include "tools/pairwriter/OutputFolder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

std::string reasonOf(int error) {
    return error ? std::strerror(error) : "unknown reason";
}

std::string systemReason() {
    return reasonOf(errno);
}

OutputFolder::OutputFolder(FileSystem& fileSystem, const std::function<int()>& stop,
                           std::string folder, PairWriteResult& written)
    : files(fileSystem)
    , path(std::move(folder))
    , result(written)
    , stopSignal(stop) {}

OutputFolder::~OutputFolder() {
    // Deepest first, and only while empty: a writer waiting for the lock may be in one.
    if (!result.newPairInPlace)
        for (auto made = created.rbegin(); made != created.rend(); ++made)
            takeBack(*made, true);
    close();
}

void OutputFolder::close() {
    if (descriptor >= 0)
        files.close(descriptor);
    descriptor = -1;
}

bool OutputFolder::fail(const std::string& at, const std::string& reason) {
    result.status = PairWriteResult::Status::failed;
    result.path = at;
    result.reason = reason;
    return false;
}

bool OutputFolder::stopAsked() {
    const int signal = result.newPairInPlace || !stopSignal ? 0 : stopSignal();
    if (signal != 0) {
        result.status = PairWriteResult::Status::stopped;
        result.signal = signal;
    }
    return signal != 0;
}

bool OutputFolder::sync(const std::string& folder) {
    // Any other folder is opened for this alone; its failure is the reason given.
    errno = 0;
    const int opened = folder == path ? descriptor : files.openFolder(folder);
    const bool synced = opened >= 0 && files.sync(opened) == 0;
    const int error = errno;
    if (folder != path && opened >= 0)
        files.close(opened);
    return synced || fail(folder, "cannot flush the folder to the disk: " + reasonOf(error));
}

void OutputFolder::takeBack(const std::string& made, bool isFolder) {
    errno = 0;
    if ((isFolder ? files.removeFolder(made) : files.remove(made)) == 0 || errno == ENOENT)
        return;
    // A folder that is not empty holds what is named already, or another writer's pair.
    if (!isFolder || (errno != ENOTEMPTY && errno != EEXIST))
        result.leftBehind.push_back(made + " (" + systemReason() + ")");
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
    return fail(path, "cannot create the folder: other writers keep removing it");
}

// The folder and any missing parents; each new one is flushed into its parent. A folder
// that another writer makes at the same time is as good as one made here.
OutputFolder::Step OutputFolder::makeFolder() {
    std::vector<std::string> missing;
    for (std::string folder = path;; folder = parentOf(folder)) {
        struct stat status = {};
        if (::stat(folder.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                return failed(folder, "is not a folder");
            break;
        }
        if (errno != ENOENT)
            return failed(folder, "cannot create the folder: " + systemReason());
        missing.push_back(folder);
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (stopAsked())
            return Step::failed;
        errno = 0;
        if (files.makeFolder(*folder, 0777) != 0) {
            const int error = errno;
            if (error == EEXIST && isFolder(*folder))
                continue;
            // The parent made a moment ago is gone again: another writer removed it.
            if (error == ENOENT && !isFolder(parentOf(*folder)))
                return Step::again;
            return failed(*folder, "cannot create the folder: " + reasonOf(error));
        }
        created.push_back(*folder);
        if (!sync(parentOf(*folder)))
            return Step::failed;
    }
    return Step::done;
}

OutputFolder::Step OutputFolder::openAndLock() {
    errno = 0;
    descriptor = files.openFolder(path);
    if (descriptor < 0)
        return errno == ENOENT ? Step::again
                               : failed(path, "cannot open the folder: " + systemReason());
    // Where the file system has no locks, writers are on their own, as before.
    while (files.lockFolder(descriptor) != 0 && errno == EINTR)
        if (stopAsked())
            return Step::failed;
    if (stopAsked())
        return Step::failed;
    // The folder locked must still be the one at its path.
    struct stat locked = {};
    struct stat named = {};
    if (::fstat(descriptor, &locked) == 0 && ::stat(path.c_str(), &named) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
        return Step::done;
    close();
    return Step::again;
}

OutputFolder::Step OutputFolder::failed(const std::string& at, const std::string& reason) {
    fail(at, reason);
    return Step::failed;
}

} // namespace pairwriter
