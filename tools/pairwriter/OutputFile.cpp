/*
 * Sends the text gathered in pending to an open descriptor in large blocks, and keeps the size and
 * checksum of what was written. A failure or a stop lasts: later calls to writeOut, flushIfFull
 * and finish return false. finish comes last, as it flushes and closes the file.
 */
#include "tools/pairwriter/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace pairwriter {

namespace {

// Large enough that the system calls cost nothing beside the formatting.
constexpr std::size_t writeSize = std::size_t{1} << 20;

} // namespace

OutputFile::OutputFile(FileSystem& fileSystem, int openDescriptor, std::function<bool()> stop)
    : files(fileSystem)
    , descriptor(openDescriptor)
    , stopRequested(std::move(stop)) {
    pending.reserve(writeSize + 256);
}

OutputFile::~OutputFile() {
    if (descriptor >= 0)
        files.close(descriptor);
}

bool OutputFile::fail(const char* what) {
    // Taken first, before building the message can change errno.
    const int error = errno;
    failed = std::string(what) + ": " + (error ? std::strerror(error) : "unknown reason");
    pending.clear();
    return false;
}

bool OutputFile::writeOut() {
    if (stopWasAsked || !failed.empty())
        return false;
    const char* next = pending.data();
    std::size_t left = pending.size();
    while (left > 0) {
        if (stopRequested && stopRequested()) {
            stopWasAsked = true;
            pending.clear();
            return false;
        }
        errno = 0;
        const ssize_t done = files.write(descriptor, next, left);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return fail("cannot write");
        // Only the bytes that were accepted count: if 10 of 30 are written, the other 20 are added
        // on later turns.
        sum.add(next, std::size_t(done));
        written += std::uint64_t(done);
        next += done;
        left -= std::size_t(done);
    }
    pending.clear();
    return true;
}

bool OutputFile::flushIfFull() {
    if (stopWasAsked || !failed.empty())
        return false;
    return pending.size() < writeSize || writeOut();
}

bool OutputFile::finish() {
    if (!writeOut())
        return false;
    if (stopRequested && stopRequested()) {
        stopWasAsked = true;
        return false;
    }
    errno = 0;
    if (files.sync(descriptor) != 0)
        return fail("cannot flush to the disk");
    const int closing = descriptor;
    // Given up before the close, so that even if that fails the destructor does not close it
    // again.
    descriptor = -1;
    errno = 0;
    if (files.close(closing) != 0)
        return fail("cannot close");
    return true;
}

} // namespace pairwriter
