/*
 * Settles what an interrupted replacement left in the folder before a new one begins. A journal
 * comes first: its files are checked against their recorded sizes and checksums, the renames still
 * due are made and flushed, and the journal is removed. Only then are leftover temporary files
 * deleted, as an unfinished journal may still need them. The outcome goes into
 * state.result.earlier.
 */
#include "tools/pairwriter/InterruptedReplacement.h"

#include "tools/pairwriter/ContentChecksum.h"
#include "tools/pairwriter/ReplacementJournal.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <unistd.h>
#include <vector>

namespace pairwriter {

namespace {

// Reads the whole file, and is also false when it is missing, is a link or cannot be read.
bool holds(const std::string& path, std::uint64_t size, std::uint64_t checksum) {
    std::uint64_t actualSize = 0;
    std::uint64_t actualChecksum = 0;
    return ContentChecksum::ofFile(path, actualSize, actualChecksum) && actualSize == size &&
           actualChecksum == checksum;
}

// The journal's renames, where its files are as it says; nothing is renamed unless all are.
bool finishJournal(ReplacementState& state, const std::string& journalPath) {
    std::string problem;
    const std::optional<ReplacementJournal> journal =
        ReplacementJournal::load(journalPath, problem);
    if (!journal)
        return state.fail(journalPath,
                          problem + "; check the pair by hand, then remove the journal");
    // An entry whose temporary file is gone but whose final name holds the right bytes was renamed
    // before the interruption. Of two entries with the first already renamed, only the second is
    // listed here. The pointers lead into the journal, which outlives them.
    std::vector<const ReplacementJournal::Entry*> toRename;
    for (const ReplacementJournal::Entry& entry : journal->entries) {
        const std::string temporary = state.inFolder(entry.temporaryName);
        if (holds(temporary, entry.size, entry.checksum))
            toRename.push_back(&entry);
        else if (!holds(state.inFolder(entry.finalName), entry.size, entry.checksum))
            return state.fail(state.inFolder(entry.finalName),
                              "is not the file that an interrupted replacement was putting "
                              "in its place, and " +
                                  entry.temporaryName +
                                  " is missing or changed, so that replacement cannot be "
                                  "finished; check the pair by hand, then remove " +
                                  journalPath);
    }
    for (const ReplacementJournal::Entry* entry : toRename) {
        errno = 0;
        if (state.files.rename(state.inFolder(entry->temporaryName),
                               state.inFolder(entry->finalName)) != 0)
            return state.fail(state.inFolder(entry->finalName),
                              "cannot finish an interrupted replacement: " + systemReason());
    }
    // The renames on the disk before the journal that would redo them goes.
    if (!state.syncFolder(state.folder))
        return false;
    errno = 0;
    // If the process ends before this, the next run finds each file under its final name, renames
    // nothing and only removes the journal.
    if (state.files.remove(journalPath) != 0)
        return state.fail(journalPath, "cannot remove: " + systemReason());
    state.result.earlier = EarlierReplacement::finished;
    return true;
}

} // namespace

bool finishOrUndoInterrupted(ReplacementState& state) {
    const std::string journalPath = state.inFolder(ReplacementJournal::fileName);
    if (::access(journalPath.c_str(), F_OK) == 0 && !finishJournal(state, journalPath))
        return false;
    // The names are gathered first because removing files during a directory iteration leaves it
    // unspecified whether the iterator still sees them.
    std::vector<std::string> leftovers;
    std::error_code error;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(state.folder, error))
        if (ReplacementJournal::isLeftover(entry.path().filename().string()))
            leftovers.push_back(entry.path().filename().string());
    for (const std::string& name : leftovers) {
        errno = 0;
        if (state.files.remove(state.inFolder(name)) != 0)
            return state.fail(state.inFolder(name),
                              "cannot remove what an interrupted replacement left behind: " +
                                  systemReason());
    }
    // A finished journal stays reported as finished, even if leftovers were removed as well.
    if (state.result.earlier == EarlierReplacement::none && !leftovers.empty())
        state.result.earlier = EarlierReplacement::undone;
    // A folder in which nothing was changed needs no flush.
    return state.result.earlier == EarlierReplacement::none || state.syncFolder(state.folder);
}

} // namespace pairwriter
