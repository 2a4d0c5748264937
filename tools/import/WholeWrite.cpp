/*
 * Calls write until the whole text is taken, going on after partial writes and interruptions, and
 * returns the first other failure.
 */
#include "tools/import/WholeWrite.h"

#include <cerrno>
#include <unistd.h>

namespace meshalon_import {

int writeWhole(int descriptor, const std::string& text) {
    const char* next = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t done = ::write(descriptor, next, left);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return done < 0 ? errno : EIO;
        next += done;
        left -= std::size_t(done);
    }
    return 0;
}

} // namespace meshalon_import
