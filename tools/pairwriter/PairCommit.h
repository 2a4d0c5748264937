#pragma once

#include "tools/meshtext/MeshText.h"
#include "tools/pairwriter/OutputFolder.h"
#include "tools/pairwriter/ReplacementJournal.h"
#include "tools/pairwriter/ReplacementState.h"

#include <string>
#include <vector>

namespace pairwriter {

// The new pair put in place: each file written beside its final name and flushed to the disk,
// then the journal naming them put in place and the folder flushed, then both renamed over
// the old ones and the journal removed. Until the journal is in place, the temporary files
// made here are removed again when it goes.
class PairCommit {
public:
    explicit PairCommit(ReplacementState& replacement);
    ~PairCommit();
    PairCommit(const PairCommit&) = delete;
    PairCommit& operator=(const PairCommit&) = delete;

    // Each false, and the result says why (or that a stop was asked for), when it fails.
    bool writeVertexFile(const std::vector<meshtext::Point>& points,
                         const FilePermissions& permissions);
    bool writeIndexFile(const std::vector<meshtext::Triangle>& triangles,
                        const FilePermissions& permissions);
    bool putJournalInPlace();

    // The renames and the journal's removal; the result says how far they got.
    void finish();

private:
    int createTemporary(const std::string& name, std::string& path);
    template <typename Items, typename Append>
    bool writeNew(const std::string& finalName, const FilePermissions& permissions,
                  const Items& items, Append append);

    ReplacementState& state;
    std::vector<std::string> temporaries;
    ReplacementJournal journal;
};

} // namespace pairwriter
