#pragma once

#include "tools/meshtext/MeshText.h"
#include "tools/pairwriter/FileSystem.h"

#include <functional>
#include <string>
#include <vector>

namespace pairwriter {

// What became of a replacement that an earlier writer left unfinished in the folder.
enum class EarlierReplacement {
    none,     // there was none
    finished, // it had got as far as its journal: its new pair was put in place now
    undone,   // it had not: its unfinished files were removed, and its old pair stayed
};

struct PairWriteResult {
    enum class Status {
        written, // the new pair is in place
        failed,  // see path and reason
        stopped, // a signal asked for it; see newPairInPlace
    };
    Status status = Status::written;
    // Whether the folder holds the new pair. A stop or failure before the journal was in
    // place leaves the old pair as it was; one after it is finished all the same.
    bool newPairInPlace = false;
    // A failure after the journal was in place: the folder holds an interrupted
    // replacement, which the next writer into it finishes.
    bool leftUnfinished = false;
    int signal = 0;     // stopped: the signal that asked for it
    std::string path;   // failed: the file or folder at fault
    std::string reason; // failed: "cannot write: No space left on device"
    EarlierReplacement earlier = EarlierReplacement::none;
};

// Writes the vertex and index files of one mesh into a folder so that, whatever happens,
// the folder holds either the old pair or the new one: both new files are written beside
// their final names and flushed to the disk, then a journal naming them is put in place,
// then both are renamed over the old ones and the journal goes. A writer that dies between
// the renames leaves the journal, and the next one into that folder finishes its work first;
// one that dies before leaves only unfinished temporary files, which the next one removes.
// Replaced files keep their permissions (and, where allowed, their owner). The folder is
// created with its parents if missing, and removed again if the first write into it fails.
// Writers into the same folder take turns, also into one that none of them found.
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
