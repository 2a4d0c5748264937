#include "tools/pairwriter/FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pairwriter {

FileSystem& FileSystem::system() {
    static FileSystem calls;
    return calls;
}

int FileSystem::createUnique(std::string& path) {
    return ::mkostemp(path.data(), O_CLOEXEC);
}

int FileSystem::openFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int FileSystem::makeFolder(const std::string& path, mode_t mode) {
    return ::mkdir(path.c_str(), mode);
}

int FileSystem::lockFolder(int folder) {
    return ::flock(folder, LOCK_EX);
}

ssize_t FileSystem::write(int file, const void* bytes, size_t count) {
    return ::write(file, bytes, count);
}

int FileSystem::sync(int file) {
    return ::fsync(file);
}

int FileSystem::close(int file) {
    return ::close(file);
}

int FileSystem::changeMode(int file, mode_t mode) {
    return ::fchmod(file, mode);
}

int FileSystem::changeOwner(int file, uid_t owner, gid_t group) {
    return ::fchown(file, owner, group);
}

int FileSystem::rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str());
}

int FileSystem::remove(const std::string& path) {
    return ::unlink(path.c_str());
}

int FileSystem::removeFolder(const std::string& path) {
    return ::rmdir(path.c_str());
}

} // namespace pairwriter
