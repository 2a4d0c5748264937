/*
 * Keeps the outcome of a replacement for the steps that share it: a failure or a stop is recorded
 * in the result, and committed, set once the journal is in place, changes what both mean.
 */
#include "tools/pairwriter/ReplacementState.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace pairwriter {

std::string reasonOf(int error) {
    // Callers clear errno before a call, so zero means that the call gave no reason.
    return error ? std::strerror(error) : "unknown reason";
}

std::string systemReason() {
    return reasonOf(errno);
}

ReplacementState::ReplacementState(FileSystem& fileSystem, const std::function<int()>& stop,
                                   std::string path)
    : files(fileSystem)
    , stopSignal(stop)
    , folder(std::move(path)) {}

bool ReplacementState::fail(const std::string& path, const std::string& reason) {
    result.status = PairWriteResult::Status::failed;
    result.path = path;
    result.reason = reason;
    // A failed rename after the journal is in place leaves the work unfinished; a failed flush
    // after newPairInPlace is set does not.
    result.leftUnfinished = committed && !result.newPairInPlace;
    return false;
}

bool ReplacementState::stopAsked() {
    // Once committed, the replacement is carried through rather than stopped halfway.
    if (committed || !stopSignal)
        return false;
    const int signal = stopSignal();
    if (signal == 0)
        return false;
    result.status = PairWriteResult::Status::stopped;
    result.signal = signal;
    return true;
}

bool ReplacementState::syncFolder(const std::string& path) {
    // A parent is opened for this alone; its failure is the reason given.
    errno = 0;
    const int descriptor = path == folder ? folderDescriptor : files.openFolder(path);
    const bool synced = descriptor >= 0 && files.sync(descriptor) == 0;
    if (path != folder && descriptor >= 0)
        files.close(descriptor);
    return synced || fail(path, "cannot flush the folder to the disk: " + systemReason());
}

} // namespace pairwriter
