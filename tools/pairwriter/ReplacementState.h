#pragma once

#include "tools/pairwriter/FileSystem.h"
#include "tools/pairwriter/MeshPairWriter.h"

#include <functional>
#include <string>

namespace pairwriter {

// What the parts of one MeshPairWriter::write share: the calls, the stop signal, the folder
// (its name, and its descriptor once reached), whether the journal is in place, and the result
// each part adds to.
class ReplacementState {
public:
    ReplacementState(FileSystem& fileSystem, const std::function<int()>& stop, std::string path);

    std::string inFolder(const std::string& name) const { return folder + "/" + name; }

    // Records a failure in the result; false, so that a step can return it.
    bool fail(const std::string& path, const std::string& reason);

    // True, and the result says so, when a signal asks to stop; only before the journal is
    // in place: after it, finishing is quicker than anything else.
    bool stopAsked();

    // Flushes the folder, or one of its parents, to the disk; false (and the result says why)
    // when that fails.
    bool syncFolder(const std::string& path);

    FileSystem& files;
    const std::function<int()>& stopSignal;
    const std::string folder;
    int folderDescriptor = -1;
    // From here on the replacement goes forward, now or in the next writer.
    bool committed = false;
    PairWriteResult result;
};

// The system's words for an errno value, for a reason; systemReason() for errno now.
std::string reasonOf(int error);
std::string systemReason();

} // namespace pairwriter
