#pragma once

// Small helpers shared by the importer's tests: temporary folders, whole-file reads and
// fixture paths.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace importtest {

namespace fs = std::filesystem;

inline std::string fixture(const std::string& name) {
    return std::string(MESHALON_IMPORT_FIXTURES) + "/" + name;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "meshalon-import-test.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }

    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Names of everything directly inside a folder.
inline std::set<std::string> entriesOf(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Everything directly inside a folder: files with their content, folders as "<folder>".
inline std::map<std::string, std::string> snapshotOf(const fs::path& folder) {
    std::map<std::string, std::string> snapshot;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        snapshot[entry.path().filename().string()] =
            entry.is_directory() ? "<folder>" : readFile(entry.path());
    return snapshot;
}

} // namespace importtest
