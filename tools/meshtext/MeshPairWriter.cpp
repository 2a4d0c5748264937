#include "MeshPairWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace meshtext {

namespace fs = std::filesystem;

namespace {

std::string systemReason(int error) {
    return error ? std::strerror(error) : "unknown reason";
}

mode_t currentUmask() {
    // The only way to read it is to set it; put it straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A file beside its final name that is removed again unless it was renamed away.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() { discard(); }

    // Creates a new, empty, uniquely named file ".<name>.XXXXXX" in folder.
    bool create(const fs::path& folder, const std::string& name) {
        std::string pattern = (folder / ("." + name + ".XXXXXX")).string();
        const int descriptor = ::mkstemp(pattern.data());
        if (descriptor < 0)
            return false;
        // mkstemp makes the file private; the pair is meant to be read like any other file.
        const bool madeReadable = ::fchmod(descriptor, 0666 & ~currentUmask()) == 0;
        ::close(descriptor);
        if (!madeReadable) {
            ::unlink(pattern.c_str());
            return false;
        }
        path_ = pattern;
        return true;
    }

    const fs::path& path() const { return path_; }

    // The file now lives under its final name (or was removed): nothing left to clean up.
    void release() { path_.clear(); }

    void discard() {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove(path_, ignored);
            path_.clear();
        }
    }

private:
    fs::path path_;
};

template <typename Items, typename Writer>
std::optional<PairWriteFailure> writeTemporary(TemporaryFile& file, const fs::path& folder,
                                               const std::string& name, const Items& items,
                                               Writer writer) {
    errno = 0;
    if (!file.create(folder, name))
        return PairWriteFailure{(folder / name).string(),
                                "cannot create a temporary file beside it: " + systemReason(errno)};
    std::ofstream out(file.path(), std::ios::binary | std::ios::trunc);
    if (out) {
        writer(out, items);
        out.close();
    }
    if (!out)
        return PairWriteFailure{(folder / name).string(), "cannot write: " + systemReason(errno)};
    return std::nullopt;
}

// Keeps the old file's content under a temporary name while the pair is replaced, so that a
// failed second rename can put the first file back.
std::optional<PairWriteFailure> keepOldFile(TemporaryFile& backup, const fs::path& target) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (!fs::exists(status))
        return std::nullopt;
    if (fs::is_directory(status))
        return PairWriteFailure{target.string(), "is a folder, in the way of the file"};
    errno = 0;
    if (!backup.create(target.parent_path(), target.filename().string() + ".old"))
        return PairWriteFailure{target.string(),
                                "cannot keep a copy while replacing it: " + systemReason(errno)};
    fs::remove(backup.path(), error);
    fs::create_hard_link(target, backup.path(), error);
    if (error)
        fs::copy_file(target, backup.path(), fs::copy_options::overwrite_existing, error);
    if (error)
        return PairWriteFailure{target.string(),
                                "cannot keep a copy while replacing it: " + error.message()};
    return std::nullopt;
}

std::optional<PairWriteFailure> writePairInto(const fs::path& folder,
                                              const std::vector<Point>& points,
                                              const std::vector<Triangle>& triangles) {
    const fs::path vertexPath = folder / vertexFileName;
    const fs::path indexPath = folder / indexFileName;

    TemporaryFile vertexTemporary;
    TemporaryFile indexTemporary;
    if (auto failure =
            writeTemporary(vertexTemporary, folder, vertexFileName, points, writeVertices))
        return failure;
    if (auto failure =
            writeTemporary(indexTemporary, folder, indexFileName, triangles, writeTriangles))
        return failure;

    TemporaryFile oldVertices;
    if (auto failure = keepOldFile(oldVertices, vertexPath))
        return failure;

    std::error_code error;
    fs::rename(vertexTemporary.path(), vertexPath, error);
    if (error)
        return PairWriteFailure{vertexPath.string(), "cannot replace: " + error.message()};
    vertexTemporary.release();

    fs::rename(indexTemporary.path(), indexPath, error);
    if (error) {
        // Undo the first half: the old vertex file back, or none if there was none.
        std::string reason = "cannot replace: " + error.message();
        std::error_code undo;
        if (oldVertices.path().empty()) {
            fs::remove(vertexPath, undo);
        } else {
            fs::rename(oldVertices.path(), vertexPath, undo);
            // Rather a stray file than a lost one: the copy stays if it could not go back.
            if (undo)
                reason += "; the old " + vertexPath.filename().string() + " is kept as " +
                          oldVertices.path().string();
            oldVertices.release();
        }
        return PairWriteFailure{indexPath.string(), reason};
    }
    indexTemporary.release();
    return std::nullopt;
}

} // namespace

std::optional<PairWriteFailure> writeMeshPair(const std::string& folder,
                                              const std::vector<Point>& points,
                                              const std::vector<Triangle>& triangles) {
    const fs::path directory(folder);
    std::error_code error;
    const fs::file_status status = fs::status(directory, error);
    bool created = false;
    if (status.type() == fs::file_type::not_found) {
        if (!fs::create_directory(directory, error))
            return PairWriteFailure{folder, "cannot create the folder: " + error.message()};
        created = true;
    } else if (error) {
        return PairWriteFailure{folder, error.message()};
    } else if (!fs::is_directory(status)) {
        return PairWriteFailure{folder, "is not a folder"};
    }

    auto failure = writePairInto(directory, points, triangles);
    if (failure && created) {
        std::error_code ignored;
        fs::remove(directory, ignored); // only if empty, which it is unless someone else wrote
    }
    return failure;
}

} // namespace meshtext
