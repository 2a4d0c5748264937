#pragma once

#include "tools/meshtext/MeshText.h"
#include "tools/pairwriter/FileSystem.h"

#include <functional>
#include <string>
#include <vector>

namespace pairwriter {

struct PairWriteResult {
    enum class Status {
        written, // the new pair is in place
        failed,  // see path and reason
        stopped, // a signal asked for it; see newPairInPlace
    };
    Status status = Status::written;
    // Whether the folder's names give the new pair; otherwise they give the old one.
    bool newPairInPlace = false;
    // Not in place: the folder's files of their own, as an earlier version wrote them, were
    // made a generation first (see PairLayout.h), which they stay, the same pair.
    bool adopted = false;
    // Not in place: what the write made and could not remove again, "path (reason)"; the next
    // write into the folder removes what is inside it.
    std::vector<std::string> leftBehind;
    int signal = 0;     // stopped: the signal that asked for it
    std::string path;   // failed: the file or folder at fault
    std::string reason; // failed: "cannot write: No space left on device"
};

// Writes the vertex and index files of one mesh into a folder so that, whatever happens (a
// failure, a signal, a kill, a power failure), the folder's two names give either the old pair
// or the new one: the new pair is written into a folder of its own, flushed to the disk, and
// made current by renaming one link (see PairLayout.h). There is nothing to recover: what a
// write cut short leaves is removed by the next. Replaced files keep their permissions (and,
// where allowed, their owner). The folder is created with its parents if missing, and removed
// again if the first write into it does not get the pair in place. Writers into the same folder
// take turns, also into one that none of them found.
class MeshPairWriter {
public:
    // stopSignal is asked between the steps; a signal number other than 0 stops the writer
    // (see StopSignals).
    explicit MeshPairWriter(FileSystem& files = FileSystem::system(),
                            std::function<int()> stopSignal = {});

    PairWriteResult write(const std::string& folder, const std::vector<meshtext::Point>& points,
                          const std::vector<meshtext::Triangle>& triangles) const;

private:
    FileSystem& files;
    std::function<int()> stopSignal;
};

} // namespace pairwriter
