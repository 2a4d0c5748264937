#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pairwriter {

// The note that makes replacing a pair of files safe against a crash between its renames.
// It is put in place, atomically, once both new files are complete on the disk and before
// the first of them is renamed over its old one, and removed after the last: while it is
// there, the folder may hold one new file beside one old one, and the note says which
// temporary file becomes which, with the size and checksum each must have. A folder holds
// one only while a replacement is under way or was interrupted; the viewer's build refuses
// such a folder.
class ReplacementJournal {
public:
    static constexpr const char* fileName = ".meshalon-import-journal";

    struct Entry {
        std::string temporaryName; // ".face-vertices.txt.new-Ab12Cd"
        std::string finalName;     // "face-vertices.txt"
        std::uint64_t size = 0;
        std::uint64_t checksum = 0;
    };

    // The most a journal of this writer's holds: two entries of names it makes. Far more than
    // it needs, and small enough to be read whole whatever the folder holds.
    static constexpr std::size_t largestText = 1024;

    std::vector<Entry> entries;

    std::string text() const;

    // Nothing for a text this writer did not write: longer than largestText, naming any file
    // other than the pair and their temporary files, or one of the pair twice.
    static std::optional<ReplacementJournal> parse(const std::string& text);

    // The journal in the file at path, read no further than largestText; nothing, and why in
    // problem, for one that cannot be read, is larger or is not one this writer wrote.
    static std::optional<ReplacementJournal> load(const std::string& path, std::string& problem);

    // The name pattern of a temporary file beside finalName (or the journal), for mkstemp.
    static std::string temporaryPattern(const std::string& finalName);

    // Whether a file in the folder is one of the writer's own temporary files (of the pair
    // or of the journal), which only an interrupted writer leaves behind.
    static bool isLeftover(const std::string& name);
};

} // namespace pairwriter
