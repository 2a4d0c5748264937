#pragma once

#include "tools/pairwriter/FileSystem.h"
#include "tools/pairwriter/MeshPairWriter.h"

#include <functional>
#include <string>

namespace pairwriter {

// What the parts of one MeshPairWriter::write share: the calls, the stop signal, the folder
// (its name, and its descriptor once reached), whether the new pair is current, and the result
// each part adds to.
class WriteState {
public:
    WriteState(FileSystem& files, const std::function<int()>& stopSignal, std::string folder);

    std::string inFolder(const std::string& name) const { return folder + "/" + name; }

    // Records a failure in the result; false, so that a step can return it.
    bool fail(const std::string& path, const std::string& reason);

    // True, and the result says so, when a signal asks to stop; only before the new pair is
    // current: after that, finishing is quicker than anything else.
    bool stopAsked();

    // Flushes a folder (the output folder by its descriptor) to the disk; false (and the result
    // says why) when that fails.
    bool syncFolder(const std::string& path);

    // Removes what this write made and no longer needs, a folder only when empty; what cannot
    // go is named in the result.
    void takeBack(const std::string& path, bool folder);

    FileSystem& files;
    const std::function<int()>& stopSignal;
    const std::string folder;
    int folderDescriptor = -1;
    // From here on the new pair is the folder's.
    bool committed = false;
    PairWriteResult result;
};

// The system's words for an errno value, for a reason; systemReason() for errno now.
std::string reasonOf(int error);
std::string systemReason();

} // namespace pairwriter
