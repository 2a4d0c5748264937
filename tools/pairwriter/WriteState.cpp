/*
 * Keeps the outcome of one write while its steps run. A failed step or a stop request is set down
 * in the shared result, and the returned bool tells the caller. Cleanup that fails only adds to
 * the leftovers, so the status already recorded stands.
 */
#include "tools/pairwriter/WriteState.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace pairwriter {

std::string reasonOf(int error) {
    // Zero means no call set errno, and strerror would describe it as a success.
    return error ? std::strerror(error) : "unknown reason";
}

std::string systemReason() {
    return reasonOf(errno);
}

WriteState::WriteState(FileSystem& files, const std::function<int()>& stopSignal,
                       std::string folder)
    : files(files)
    , stopSignal(stopSignal)
    , folder(std::move(folder)) {}

bool WriteState::fail(const std::string& path, const std::string& reason) {
    result.status = PairWriteResult::Status::failed;
    result.path = path;
    result.reason = reason;
    return false;
}

bool WriteState::stopAsked() {
    if (committed || !stopSignal)
        return false;
    const int signal = stopSignal();
    if (signal == 0)
        return false;
    result.status = PairWriteResult::Status::stopped;
    result.signal = signal;
    return true;
}

bool WriteState::syncFolder(const std::string& path) {
    // Any other folder is opened for this alone; its failure is the reason given.
    errno = 0;
    // While folderDescriptor is still -1, nothing is called for the output folder: errno stays 0
    // and the failure reads "unknown reason".
    const int descriptor = path == folder ? folderDescriptor : files.openFolder(path);
    const bool synced = descriptor >= 0 && files.sync(descriptor) == 0;
    // Saved before the close below, which may change errno.
    const int error = errno;
    if (path != folder && descriptor >= 0)
        files.close(descriptor);
    return synced || fail(path, "cannot flush the folder to the disk: " + reasonOf(error));
}

void WriteState::takeBack(const std::string& path, bool isFolder) {
    errno = 0;
    // ENOENT counts as done, since the path is already gone.
    if ((isFolder ? files.removeFolder(path) : files.remove(path)) == 0 || errno == ENOENT)
        return;
    // A folder that is not empty holds what is named already, or another writer's pair.
    if (!isFolder || (errno != ENOTEMPTY && errno != EEXIST))
        result.leftBehind.push_back(path + " (" + systemReason() + ")");
}

} // namespace pairwriter
