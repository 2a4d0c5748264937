#pragma once

#include <assimp/DefaultIOSystem.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace meshalon_import {

// Every file that assimp's readers open for one model. A file whose path resolves (symlinks
// included) outside the model's folder and its subfolders is not opened unless outside files
// are allowed: its path is kept for refused() instead, since a model's own words must not make
// the reader read whatever the user may read. Each file opened is told to opened, with the size
// of all opened so far, before any of it is read, and its reads count as progress
// (SharedProgress) only for bytes beyond the furthest read so far, so that a reader going over
// the same bytes again and again (one of assimp's endless loops) makes none.
class ModelFiles : public Assimp::DefaultIOSystem {
public:
    using Opened = std::function<void(std::uint64_t bytes, int files)>;

    ModelFiles(const std::string& modelPath, bool allowOutside, Opened opened);

    Assimp::IOStream* Open(const char* path, const char* mode) override;
    void Close(Assimp::IOStream* file) override;

    // The first path refused as outside the folder, or nothing; then why, for the user.
    const std::string& refusedPath() const { return refused; }
    std::string refusal() const;

private:
    const std::string folder;
    const bool allowOutside;
    const Opened opened;
    std::map<std::string, std::size_t> furthestRead;
    std::uint64_t bytes = 0;
    std::string refused;
    std::string refusedAs;
};

} // namespace meshalon_import
