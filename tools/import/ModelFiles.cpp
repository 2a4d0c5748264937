#include "tools/import/ModelFiles.h"

#include "tools/import/ReadingChild.h"

#include <assimp/DefaultIOStream.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace meshalon_import {

namespace {

namespace fs = std::filesystem;

// Reads one opened file, with progress counted beyond the furthest read so far, and its size as
// it was opened (assimp's own would look the name up again).
class DescriptorFile : public Assimp::DefaultIOStream {
public:
    DescriptorFile(std::FILE* file, std::size_t size, std::size_t& furthest)
        : DefaultIOStream(file, "")
        , size(size)
        , furthest(furthest) {}

    size_t Read(void* buffer, size_t itemSize, size_t count) override {
        const size_t read = DefaultIOStream::Read(buffer, itemSize, count);
        if (Tell() > furthest) {
            furthest = Tell();
            SharedProgress::advance();
        }
        return read;
    }
    size_t FileSize() const override { return size; }

private:
    const std::size_t size;
    std::size_t& furthest;
};

// What a file holds on the disk: its size, or the blocks it takes where they are fewer. A
// sparse file's holes hold nothing, and must not raise the memory bound.
std::uint64_t bytesHeld(const struct stat& status) {
    return std::min(std::uint64_t(status.st_size), std::uint64_t(status.st_blocks) * 512);
}

bool refusedAsOutside(int error) {
    // EXDEV: out of the folder; ELOOP: a link to /proc's kind, or any link on the walk.
    return error == EXDEV || error == ELOOP;
}

int openBeneath(int folder, const std::string& relative, int flags) {
    open_how how{};
    how.flags = std::uint64_t(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long opened = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
    if (opened < 0 && errno == ENOSYS)
        return openWithoutLinks(folder, relative, flags);
    return int(opened);
}

// The part of an absolute path below folder, or nothing when it is not below it; "." and empty
// components do not count.
bool belowFolder(const fs::path& path, const fs::path& folder, std::string& relative) {
    std::vector<fs::path> parts;
    for (const fs::path& part : path)
        if (part != "." && !part.empty() && part != "/")
            parts.push_back(part);
    std::size_t at = 0;
    for (const fs::path& part : folder)
        if (part != "/" && (at >= parts.size() || parts[at++] != part))
            return false;
    fs::path rest;
    for (; at < parts.size(); ++at)
        rest /= parts[at];
    relative = rest.empty() ? "." : rest.string();
    return true;
}

} // namespace

int openWithoutLinks(int folder, const std::string& relative, int flags) {
    std::vector<std::string> parts;
    for (const fs::path& part : fs::path(relative)) {
        if (part == "..") {
            errno = EXDEV;
            return -1;
        }
        if (part != "." && !part.empty() && part != "/")
            parts.push_back(part.string());
    }
    if (fs::path(relative).is_absolute()) {
        errno = EXDEV;
        return -1;
    }
    if (parts.empty())
        parts.push_back(".");
    int at = folder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next =
            ::openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int error = errno;
        // A link fails as not a folder: said as a link.
        struct stat link {};
        if (next < 0 && error == ENOTDIR &&
            ::fstatat(at, parts[i].c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(link.st_mode))
            error = ELOOP;
        if (at != folder)
            ::close(at);
        if (next < 0) {
            errno = error;
            return -1;
        }
        at = next;
    }
    const int opened = ::openat(at, parts.back().c_str(), flags | O_NOFOLLOW);
    const int error = errno;
    if (at != folder)
        ::close(at);
    errno = error;
    return opened;
}

ModelFiles::ModelFiles(const std::string& modelPath, bool allowOutside)
    : folder(fs::path(modelPath).parent_path().string())
    , allowOutside(allowOutside) {
    if (folder.empty())
        folder = ".";
    folderDescriptor = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

ModelFiles::~ModelFiles() {
    if (folderDescriptor >= 0)
        ::close(folderDescriptor);
}

int ModelFiles::openNamed(const char* path) const {
    // Without blocking: a FIFO named by a model must not hold the reader.
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const fs::path name(path);
    int opened = -1;
    if (allowOutside) {
        opened = ::openat(folderDescriptor, path, flags);
    } else {
        std::string relative = path;
        if (name.is_absolute() && !belowFolder(name, folder, relative))
            errno = EXDEV;
        else
            opened = openBeneath(folderDescriptor, relative, flags);
        if (opened < 0 && refusedAsOutside(errno)) {
            const int error = errno;
            // Once, however the reader spells it; among those left out only if it is a file
            // there (readers try names that are not, and folders).
            const std::string plain = pathOf(path);
            if (std::find(refused.begin(), refused.end(), plain) == refused.end()) {
                refused.push_back(plain);
                struct stat there {};
                if (::fstatat(folderDescriptor, path, &there, 0) == 0 && S_ISREG(there.st_mode))
                    outside.push_back(plain);
            }
            errno = error;
            return -1;
        }
    }
    if (opened < 0)
        return -1;
    struct stat status {};
    if (::fstat(opened, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(opened);
        errno = EISDIR;
        return -1;
    }
    ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
    return opened;
}

bool ModelFiles::Exists(const char* path) const {
    const int opened = openNamed(path);
    if (opened < 0)
        return false;
    ::close(opened);
    return true;
}

Assimp::IOStream* ModelFiles::Open(const char* path, const char* mode) {
    // The readers only read.
    if (std::strpbrk(mode, "wa+") != nullptr)
        return nullptr;
    const int opened = openNamed(path);
    if (opened < 0)
        return nullptr;
    struct stat status {};
    ::fstat(opened, &status);
    std::FILE* file = ::fdopen(opened, "rb");
    if (file == nullptr) {
        ::close(opened);
        return nullptr;
    }
    openedPaths.insert(pathOf(path));
    const auto [furthest, first] =
        furthestRead.try_emplace({std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)}, 0);
    if (first) {
        bytes += bytesHeld(status);
        MemoryBudget::charge(bytes, int(furthestRead.size()));
    }
    return new DescriptorFile(file, std::size_t(status.st_size), furthest->second);
}

void ModelFiles::Close(Assimp::IOStream* file) {
    delete file;
}

std::string ModelFiles::refusal() const {
    if (refused.empty() || !isLeftOut(refused.front()))
        return "";
    return refusalOf(refused.front());
}

std::string ModelFiles::refusalOf(const std::string& path) const {
    return "names " + path + ", outside the model's folder " + folder +
           " (--allow-outside lets it read that)";
}

std::string ModelFiles::pathOf(const std::string& name) const {
    return (fs::path(folder) / name).lexically_normal().string();
}

bool ModelFiles::isLeftOut(const std::string& path) const {
    return std::find(outside.begin(), outside.end(), path) != outside.end();
}

bool ModelFiles::wasOpened(const std::string& path) const {
    return openedPaths.count(path) != 0;
}

} // namespace meshalon_import
