#include "tools/pairwriter/ContentChecksum.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pairwriter {

bool ContentChecksum::ofFile(const std::string& path, std::uint64_t& size,
                             std::uint64_t& checksum) {
    // Only a file of its own: a link's target may change after the check, and a FIFO would
    // hold the reader up for a writer that never comes.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (file < 0)
        return false;
    struct stat status = {};
    bool whole = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode);
    ContentChecksum sum;
    std::vector<char> block(1 << 20);
    size = 0;
    while (whole) {
        const ssize_t got = ::read(file, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            whole = got == 0;
            break;
        }
        sum.add(block.data(), std::size_t(got));
        size += std::uint64_t(got);
    }
    ::close(file);
    if (whole)
        checksum = sum.value();
    return whole;
}

} // namespace pairwriter
