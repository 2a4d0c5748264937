/*
 * Writes through writeWhole with SIGPIPE blocked for the calling thread, then restores the mask,
 * leaves the reason in errno and remembers a failure for failed().
 */
#include "tools/import/StandardError.h"

#include "tools/import/WholeWrite.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace meshalon_import {

namespace {

bool anyFailed = false;

} // namespace

bool StandardError::write(const std::string& text) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const int reason = writeWhole(STDERR_FILENO, text);
    const bool written = reason == 0;
    // A write into a closed pipe leaves SIGPIPE pending for this thread: take it back.
    if (!written && reason == EPIPE) {
        // A zero timeout only polls: with nothing pending, there is no wait.
        const timespec now = {0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR)
            ;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // Set after the signal calls, which may change errno; 0 after a success.
    errno = reason;
    anyFailed = anyFailed || !written;
    return written;
}

bool StandardError::failed() {
    return anyFailed;
}

} // namespace meshalon_import
