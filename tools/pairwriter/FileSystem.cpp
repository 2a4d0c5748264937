/*
 * Holds the one shared instance of the system's calls, and gives a file a second name by a hard
 * link or else by a flushed copy.
 */
#include "tools/pairwriter/FileSystem.h"

#include <cerrno>
#include <filesystem>

namespace pairwriter {

FileSystem& FileSystem::system() {
    static FileSystem calls;
    return calls;
}

int FileSystem::linkOrCopy(const std::string& from, const std::string& to) {
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    // Other errors, such as a name already taken, are not cured by copying.
    if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP)
        return -1;
    std::error_code error;
    if (!std::filesystem::copy_file(from, to, error)) {
        errno = error.value();
        return -1;
    }
    const int copy = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
    const int synced = copy >= 0 ? ::fsync(copy) : -1;
    // Saved because close may change errno.
    const int reason = errno;
    if (copy >= 0)
        ::close(copy);
    errno = reason;
    return synced;
}

} // namespace pairwriter
