#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace pairwriter {

// Every call through which the pair writer changes the disk, in the system's own terms: each
// returns what the system call does and leaves its reason in errno. Tests put a subclass in
// its place that fails a chosen call or stops the process at it.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The system's own calls, shared by every writer.
    static FileSystem& system();

    // mkstemp: path ends in "XXXXXX", which is replaced by the name made.
    virtual int createUnique(std::string& path);
    virtual int openFolder(const std::string& path);
    virtual int makeFolder(const std::string& path, mode_t mode);
    virtual int lockFolder(int folder);
    virtual ssize_t write(int file, const void* bytes, size_t count);
    virtual int sync(int file);
    virtual int close(int file);
    virtual int changeMode(int file, mode_t mode);
    virtual int changeOwner(int file, uid_t owner, gid_t group);
    virtual int rename(const std::string& from, const std::string& to);
    virtual int remove(const std::string& path);
    virtual int removeFolder(const std::string& path);
};

} // namespace pairwriter
