#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace pairwriter {

// Every call through which the pair writer changes the disk, in the system's own terms: each
// returns what the system call does and leaves its reason in errno. Tests put a subclass in
// its place that fails a chosen call, stops the process at it, or keeps account of what a
// power failure would leave.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The system's own calls, shared by every writer.
    static FileSystem& system();

    // A new, empty file open for writing; never one that is there already.
    virtual int createFile(const std::string& path) {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    virtual int openFolder(const std::string& path) {
        return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    virtual int makeFolder(const std::string& path, mode_t mode) {
        return ::mkdir(path.c_str(), mode);
    }
    // mkdtemp: path ends in "XXXXXX", which is replaced by the name made.
    virtual int makeUniqueFolder(std::string& path) { return ::mkdtemp(path.data()) ? 0 : -1; }
    virtual int makeLink(const std::string& target, const std::string& path) {
        return ::symlink(target.c_str(), path.c_str());
    }
    // A second name for the file that from leads to (links followed), or where the file
    // system cannot give one, a copy flushed to the disk.
    virtual int linkOrCopy(const std::string& from, const std::string& to);
    virtual int lockFolder(int folder) { return ::flock(folder, LOCK_EX); }
    virtual ssize_t write(int file, const void* bytes, size_t count) {
        return ::write(file, bytes, count);
    }
    virtual int sync(int file) { return ::fsync(file); }
    virtual int close(int file) { return ::close(file); }
    virtual int changeMode(int file, mode_t mode) { return ::fchmod(file, mode); }
    virtual int changeOwner(int file, uid_t owner, gid_t group) {
        return ::fchown(file, owner, group);
    }
    virtual int rename(const std::string& from, const std::string& to) {
        return std::rename(from.c_str(), to.c_str());
    }
    virtual int remove(const std::string& path) { return ::unlink(path.c_str()); }
    virtual int removeFolder(const std::string& path) { return ::rmdir(path.c_str()); }
};

} // namespace pairwriter
