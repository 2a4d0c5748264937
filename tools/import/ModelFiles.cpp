#include "tools/import/ModelFiles.h"

#include "tools/import/Confinement.h"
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

bool refusedAsOutside(int error) {
    // EXDEV: out of the folder; ELOOP: a link to /proc's kind.
    return error == EXDEV || error == ELOOP;
}

// openat2 beneath folder; ENOSYS where the kernel has none.
int openBeneath(int folder, const std::string& relative, int flags) {
    open_how how{};
    how.flags = std::uint64_t(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return int(::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how));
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

ModelFiles::NameCheck ModelFiles::nameCheckHere() {
    if (confined())
        return NameCheck::policy;
    const int probe = openBeneath(AT_FDCWD, ".", O_PATH | O_CLOEXEC);
    if (probe >= 0)
        ::close(probe);
    return probe < 0 && errno == ENOSYS ? NameCheck::inFolderOnly : NameCheck::beneath;
}

ModelFiles::ModelFiles(const std::string& modelPath, bool allowOutside, NameCheck check)
    : folder(fs::path(modelPath).parent_path().string())
    , allowOutside(allowOutside)
    , check(check) {
    if (folder.empty())
        folder = ".";
    folderDescriptor = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

ModelFiles::~ModelFiles() {
    if (folderDescriptor >= 0)
        ::close(folderDescriptor);
}

// Opened inside the folder by the check this process has: -1 and EXDEV for a name that leads
// out, ENOSYS for one that cannot be checked.
int ModelFiles::openInside(const char* path, int flags) const {
    const fs::path name(path);
    std::string relative = path;
    if (check == NameCheck::policy) {
        const int opened = ::openat(folderDescriptor, path, flags);
        if (opened >= 0 || errno != EACCES)
            return opened;
        // The policy refuses as a file's own permissions do: told apart by where the name leads.
        std::error_code error;
        const fs::path target = fs::weakly_canonical(fs::path(folder) / name, error);
        errno = !error && !belowFolder(target, folder, relative) ? EXDEV : EACCES;
        return -1;
    }
    if (name.is_absolute() && !belowFolder(name, folder, relative)) {
        errno = EXDEV;
        return -1;
    }
    if (check == NameCheck::beneath)
        return openBeneath(folderDescriptor, relative, flags);
    // One name in the folder itself, not followed if it is a link, cannot lead out; where any
    // other leads is not known, but for one that goes up and out as it is spelled.
    const bool up = *fs::path(relative).lexically_normal().begin() == "..";
    errno = up ? EXDEV : ENOSYS;
    if (up || relative.find('/') != std::string::npos)
        return -1;
    const int opened = ::openat(folderDescriptor, relative.c_str(), flags | O_NOFOLLOW);
    if (opened < 0 && errno == ELOOP)
        errno = ENOSYS;
    return opened;
}

int ModelFiles::openNamed(const char* path) const {
    // Without blocking: a FIFO named by a model must not hold the reader.
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const int opened =
        allowOutside ? ::openat(folderDescriptor, path, flags) : openInside(path, flags);
    const int error = errno;
    if (opened < 0 && !allowOutside && (refusedAsOutside(error) || error == ENOSYS)) {
        // Once, however the reader spells it; among those left out only if it is there
        // (readers try names that are not); one that cannot be checked only if it is there.
        std::vector<std::string>& names = error == ENOSYS ? unchecked : refused;
        const std::string plain = (fs::path(folder) / path).lexically_normal();
        struct stat there {};
        const bool isThere = ::fstatat(folderDescriptor, path, &there, 0) == 0;
        if (std::find(names.begin(), names.end(), plain) == names.end() &&
            (isThere || error != ENOSYS)) {
            names.push_back(plain);
            if (isThere && error != ENOSYS)
                outside.push_back(plain);
        }
        errno = error;
        return -1;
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
    const auto [furthest, first] =
        furthestRead.try_emplace({std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)}, 0);
    if (first) {
        bytes += std::uint64_t(status.st_size);
        MemoryBudget::charge(bytes, int(furthestRead.size()));
    }
    return new DescriptorFile(file, std::size_t(status.st_size), furthest->second);
}

void ModelFiles::Close(Assimp::IOStream* file) {
    delete file;
}

std::string ModelFiles::refusal() const {
    if (!unchecked.empty())
        return "names " + unchecked.front() +
               ", which this system cannot keep inside the model's " + "folder " + folder +
               " (it has neither Landlock nor openat2; --allow-outside lets it read that)";
    if (refused.empty())
        return "";
    return "names " + refused.front() + ", outside the model's folder " + folder +
           " (--allow-outside lets it read that)";
}

} // namespace meshalon_import
