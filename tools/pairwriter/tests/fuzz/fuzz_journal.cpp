// libFuzzer target for the replacement journal's reader, which stands between whatever a folder
// holds under the journal's name and the renames it asks for: any bytes are refused or read as
// a journal that names only the pair and its own temporary files, at most once each, and that
// reads back the same from the text it writes.

#include "tests/support/FuzzSupport.h"
#include "tools/meshtext/MeshText.h"
#include "tools/pairwriter/ReplacementJournal.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    using pairwriter::ReplacementJournal;
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const std::optional<ReplacementJournal> journal = ReplacementJournal::parse(text);
    if (!journal)
        return 0;
    fuzz::check(text.size() <= ReplacementJournal::largestText, "a journal read past its size");
    std::set<std::string> names;
    for (const ReplacementJournal::Entry& entry : journal->entries) {
        fuzz::check(entry.finalName == meshtext::vertexFileName ||
                        entry.finalName == meshtext::indexFileName,
                    "a journal renames something other than the pair");
        fuzz::check(names.insert(entry.finalName).second, "a journal renames one file twice");
        fuzz::check(ReplacementJournal::isLeftover(entry.temporaryName),
                    "a journal renames a file that is not one of its temporaries");
    }
    const std::optional<ReplacementJournal> again = ReplacementJournal::parse(journal->text());
    fuzz::check(again && again->entries.size() == journal->entries.size(),
                "a journal does not read back");
    for (std::size_t i = 0; i < journal->entries.size(); ++i) {
        const ReplacementJournal::Entry& a = journal->entries[i];
        const ReplacementJournal::Entry& b = again->entries[i];
        fuzz::check(a.temporaryName == b.temporaryName && a.finalName == b.finalName &&
                        a.size == b.size && a.checksum == b.checksum,
                    "a journal reads back changed");
    }
    return 0;
}
