#pragma once

// What a folder that the pair writer wrote into holds, as a person listing it sees it, and the
// whole of a folder as it stands, for tests that check what a write left on disk. Qt-free.

#include "tests/support/FileContents.h"

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

struct PairFolder {
    std::string vertices; // what the name gives: the file's bytes, or "" for none
    std::string index;
    // Both names are links through ".pair", and ".pair" a link to a generation.
    bool linked = false;
    int generations = 0; // folders ".pair-" and six letters or digits
    std::set<std::string> others;

    // As a write leaves it: the names through the current generation, that one and at most the
    // one before it, and nothing else.
    bool tidy() const { return linked && generations >= 1 && generations <= 2 && others.empty(); }
};

inline PairFolder pairFolderOf(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    PairFolder seen;
    std::error_code error;
    const auto gives = [&](const char* name) {
        return fs::is_regular_file(folder / name, error) ? readFile(folder / name) : "";
    };
    seen.vertices = gives("face-vertices.txt");
    seen.index = gives("face-index.txt");
    const auto linkText = [&](const char* name) { return fs::read_symlink(folder / name, error); };
    const std::string current = linkText(".pair").string();
    seen.linked = linkText("face-vertices.txt") == ".pair/face-vertices.txt" &&
                  linkText("face-index.txt") == ".pair/face-index.txt" &&
                  std::regex_match(current, std::regex("\\.pair-[A-Za-z0-9]{6}")) &&
                  fs::is_directory(fs::symlink_status(folder / current));
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, std::regex("\\.pair-[A-Za-z0-9]{6}")) &&
            fs::is_directory(entry.symlink_status()))
            ++seen.generations;
        else if (name != "face-vertices.txt" && name != "face-index.txt" && name != ".pair")
            seen.others.insert(name);
    }
    return seen;
}

// Everything under a folder, links not followed: each file's bytes, each link's target,
// "<folder>" and "<other>", by its path below the folder.
inline std::map<std::string, std::string> wholeOf(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> seen;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder, error);
         entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        const fs::file_status status = entry->symlink_status();
        seen[entry->path().lexically_relative(folder).string()] =
            fs::is_symlink(status)        ? "-> " + fs::read_symlink(entry->path()).string()
            : fs::is_directory(status)    ? "<folder>"
            : fs::is_regular_file(status) ? readFile(entry->path())
                                          : "<other>";
    }
    return seen;
}
