#include "tools/import/StandardError.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace meshalon_import {

namespace {

bool anyFailed = false;

bool writeWhole(const std::string& text) {
    const char* next = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t done = ::write(STDERR_FILENO, next, left);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        next += done;
        left -= std::size_t(done);
    }
    return true;
}

} // namespace

bool StandardError::write(const std::string& text) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const bool written = writeWhole(text);
    const int reason = errno;
    // A write into a closed pipe leaves SIGPIPE pending for this thread: take it back.
    if (!written && reason == EPIPE) {
        const timespec now = {0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR)
            ;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = reason;
    anyFailed = anyFailed || !written;
    return written;
}

bool StandardError::failed() {
    return anyFailed;
}

} // namespace meshalon_import
