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
    DescriptorFile(std::FILE* file, std::size_t fileSize, std::size_t& furthestRead)
        : DefaultIOStream(file, "")
        , size(fileSize)
        , furthest(furthestRead) {}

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

ModelFiles::ModelFiles(const std::string& modelPath, bool outsideAllowed, NameCheck nameCheck)
    : folder(fs::path(modelPath).parent_path().string())
    , allowOutside(outsideAllowed)
    , check(nameCheck) {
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
        // Once, however the reader spells it; among those left out only if it is a file there
        // (readers try names that are not, and folders); one that cannot be checked only if it
        // is there.
        std::vector<std::string>& names = error == ENOSYS ? unchecked : refused;
        const std::string plain = pathOf(path);
        struct stat there {};
        const bool isThere = ::fstatat(folderDescriptor, path, &there, 0) == 0;
        if (std::find(names.begin(), names.end(), plain) == names.end() &&
            (isThere || error != ENOSYS)) {
            names.push_back(plain);
            if (isThere && S_ISREG(there.st_mode) && error != ENOSYS)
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
    if (!unchecked.empty())
        return "names " + unchecked.front() +
               ", which this system cannot keep inside the model's " + "folder " + folder +
               " (it has neither Landlock nor openat2; --allow-outside lets it read that)";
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
