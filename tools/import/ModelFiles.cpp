#include "tools/import/ModelFiles.h"

#include "tools/import/SharedProgress.h"

#include <assimp/IOStream.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace meshalon_import {

namespace {

namespace fs = std::filesystem;

// A file read with progress counted beyond the furthest read so far.
class CountedFile : public Assimp::IOStream {
public:
    CountedFile(Assimp::IOStream* file, std::size_t& furthest)
        : file(file)
        , furthest(furthest) {}
    ~CountedFile() override { delete file; }

    size_t Read(void* buffer, size_t size, size_t count) override {
        const size_t read = file->Read(buffer, size, count);
        if (file->Tell() > furthest) {
            furthest = file->Tell();
            SharedProgress::advance();
        }
        return read;
    }
    size_t Write(const void* buffer, size_t size, size_t count) override {
        return file->Write(buffer, size, count);
    }
    aiReturn Seek(size_t offset, aiOrigin origin) override { return file->Seek(offset, origin); }
    size_t Tell() const override { return file->Tell(); }
    size_t FileSize() const override { return file->FileSize(); }
    void Flush() override { file->Flush(); }

private:
    Assimp::IOStream* file;
    std::size_t& furthest;
};

// The path with every symbolic link and every "." and ".." resolved, as far as it exists.
std::string resolved(const std::string& path) {
    std::error_code error;
    const fs::path full = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? fs::absolute(path).lexically_normal().string() : full.string();
}

bool isInside(const fs::path& file, const fs::path& folder) {
    return std::mismatch(folder.begin(), folder.end(), file.begin(), file.end()).first ==
           folder.end();
}

} // namespace

ModelFiles::ModelFiles(const std::string& modelPath, bool allowOutside, Opened opened)
    : folder(fs::path(resolved(modelPath)).parent_path().string())
    , allowOutside(allowOutside)
    , opened(std::move(opened)) {}

Assimp::IOStream* ModelFiles::Open(const char* path, const char* mode) {
    const std::string real = resolved(path);
    if (!allowOutside && !isInside(real, folder)) {
        if (refused.empty()) {
            refused = path;
            refusedAs = real;
        }
        return nullptr;
    }
    // The resolved path, so that what is opened is what was looked at.
    Assimp::IOStream* file = DefaultIOSystem::Open(real.c_str(), mode);
    if (file == nullptr)
        return nullptr;
    const auto [furthest, first] = furthestRead.try_emplace(real, 0);
    if (first) {
        bytes += file->FileSize();
        if (opened)
            opened(bytes, int(furthestRead.size()));
    }
    return new CountedFile(file, furthest->second);
}

void ModelFiles::Close(Assimp::IOStream* file) {
    delete file;
}

std::string ModelFiles::refusal() const {
    const std::string where = refusedAs == refused ? "" : ", which is " + refusedAs;
    return "names " + refused + where + ", outside the model's folder " + folder +
           " (--allow-outside lets it read that)";
}

} // namespace meshalon_import
