#include "tools/pairwriter/PairCommit.h"

#include "tools/pairwriter/OutputFile.h"

#include <cerrno>
#include <filesystem>

namespace pairwriter {

PairCommit::PairCommit(ReplacementState& replacement)
    : state(replacement) {}

PairCommit::~PairCommit() {
    if (!state.committed)
        for (const std::string& path : temporaries)
            state.files.remove(path);
}

// A new, empty file beside name, taken back unless the replacement gets as far as its
// journal; -1, and the result says why, when there is none.
int PairCommit::createTemporary(const std::string& name, std::string& path) {
    if (state.stopAsked())
        return -1;
    path = state.inFolder(ReplacementJournal::temporaryPattern(name));
    errno = 0;
    const int descriptor = state.files.createUnique(path);
    if (descriptor < 0) {
        state.fail(state.inFolder(name),
                   "cannot create a temporary file beside it: " + systemReason());
        return -1;
    }
    temporaries.push_back(path);
    return descriptor;
}

template <typename Items, typename Append>
bool PairCommit::writeNew(const std::string& finalName, const FilePermissions& permissions,
                          const Items& items, Append append) {
    const std::string finalPath = state.inFolder(finalName);
    std::string path;
    const int descriptor = createTemporary(finalName, path);
    if (descriptor < 0)
        return false;
    OutputFile out(state.files, descriptor, [this] { return state.stopAsked(); });
    errno = 0;
    // mkstemp makes the file private; the pair is meant to be read like the files it
    // replaces.
    if (state.files.changeMode(descriptor, permissions.mode) != 0)
        return state.fail(finalPath,
                          "cannot set the permissions of its temporary file: " + systemReason());
    if (permissions.owned)
        state.files.changeOwner(descriptor, permissions.owner, permissions.group);
    for (const auto& item : items) {
        append(out.text(), item);
        if (!out.flushIfFull())
            break;
    }
    if (!out.finish())
        return out.stopped() ? false : state.fail(finalPath, out.failure());
    journal.entries.push_back(
        {std::filesystem::path(path).filename().string(), finalName, out.size(), out.checksum()});
    return true;
}

bool PairCommit::writeVertexFile(const std::vector<meshtext::Point>& points,
                                 const FilePermissions& permissions) {
    return writeNew(meshtext::vertexFileName, permissions, points, meshtext::appendVertexLine);
}

bool PairCommit::writeIndexFile(const std::vector<meshtext::Triangle>& triangles,
                                const FilePermissions& permissions) {
    return writeNew(meshtext::indexFileName, permissions, triangles, meshtext::appendTriangleLine);
}

bool PairCommit::putJournalInPlace() {
    const std::string journalPath = state.inFolder(ReplacementJournal::fileName);
    std::string path;
    const int descriptor = createTemporary(ReplacementJournal::fileName, path);
    if (descriptor < 0)
        return false;
    OutputFile out(state.files, descriptor, [this] { return state.stopAsked(); });
    out.text() = journal.text();
    if (!out.finish())
        return out.stopped() ? false : state.fail(journalPath, out.failure());
    if (state.stopAsked())
        return false;
    errno = 0;
    if (state.files.rename(path, journalPath) != 0)
        return state.fail(journalPath, "cannot put in place: " + systemReason());
    state.committed = true;
    // The journal on the disk before the first rename it covers.
    return state.syncFolder(state.folder);
}

void PairCommit::finish() {
    for (const ReplacementJournal::Entry& entry : journal.entries) {
        errno = 0;
        if (state.files.rename(state.inFolder(entry.temporaryName),
                               state.inFolder(entry.finalName)) != 0) {
            state.fail(state.inFolder(entry.finalName), "cannot replace: " + systemReason());
            return;
        }
    }
    // Both renames on the disk before the journal goes.
    if (!state.syncFolder(state.folder))
        return;
    const std::string journalPath = state.inFolder(ReplacementJournal::fileName);
    errno = 0;
    if (state.files.remove(journalPath) != 0) {
        state.fail(journalPath, "cannot remove: " + systemReason());
        return;
    }
    // Done but for the flush: the new pair is in place, if perhaps not yet on the disk.
    state.result.newPairInPlace = true;
    state.syncFolder(state.folder);
}

} // namespace pairwriter
