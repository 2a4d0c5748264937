#include "tools/pairwriter/MeshPairWriter.h"

#include "tools/pairwriter/InterruptedReplacement.h"
#include "tools/pairwriter/OutputFolder.h"
#include "tools/pairwriter/PairCommit.h"
#include "tools/pairwriter/ReplacementState.h"

#include <optional>
#include <utility>

namespace pairwriter {

namespace {

// The steps of one write, in their order; false when one ends it (the result says how).
bool replace(ReplacementState& state, OutputFolder& folder, PairCommit& commit,
             const std::vector<meshtext::Point>& points,
             const std::vector<meshtext::Triangle>& triangles) {
    if (!folder.reach() || !finishOrUndoInterrupted(state))
        return false;
    // Both looked at before either file is written: a folder in the way of the second must
    // not leave the first replaced.
    const std::optional<FilePermissions> vertexPermissions =
        folder.permissionsFor(meshtext::vertexFileName);
    if (!vertexPermissions)
        return false;
    const std::optional<FilePermissions> indexPermissions =
        folder.permissionsFor(meshtext::indexFileName);
    if (!indexPermissions)
        return false;
    if (!commit.writeVertexFile(points, *vertexPermissions) ||
        !commit.writeIndexFile(triangles, *indexPermissions) || !commit.putJournalInPlace())
        return false;
    commit.finish();
    folder.close();
    return true;
}

} // namespace

MeshPairWriter::MeshPairWriter(FileSystem& fileSystem, std::function<int()> stop)
    : files(fileSystem)
    , stopSignal(std::move(stop)) {}

PairWriteResult MeshPairWriter::write(const std::string& folder,
                                      const std::vector<meshtext::Point>& points,
                                      const std::vector<meshtext::Triangle>& triangles) const {
    // "out/" is the folder "out": its parents are looked for without the slash.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    ReplacementState state(files, stopSignal, path);
    {
        // Declared in this order so that, short of the journal, the temporary files go
        // before the folders made for them.
        OutputFolder outputFolder(state);
        PairCommit commit(state);
        // The last step: a signal after this is the caller's to see.
        if (replace(state, outputFolder, commit, points, triangles) &&
            state.result.status == PairWriteResult::Status::written && stopSignal &&
            stopSignal() != 0) {
            state.result.status = PairWriteResult::Status::stopped;
            state.result.signal = stopSignal();
        }
    }
    return state.result;
}

} // namespace pairwriter
