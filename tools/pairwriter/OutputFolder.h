#pragma once

#include "tools/pairwriter/FileSystem.h"
#include "tools/pairwriter/MeshPairWriter.h"

#include <functional>
#include <string>
#include <vector>

namespace pairwriter {

// The folder one write goes into, and what the parts of the write share: the calls, the stop
// signal, the folder (made with any missing parents, opened and locked, so that writers into it
// take turns), and the result each part adds to, which outlives them all; the new pair is
// current once the result says it is in place. The folders made here are removed again, where
// empty, unless the new pair got in place.
class OutputFolder {
public:
    OutputFolder(FileSystem& fileSystem, const std::function<int()>& stop, std::string folder,
                 PairWriteResult& written);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Made if missing, opened and locked; false, and the result says why, when it cannot be.
    bool reach();
    // Lets the lock go once the write is over.
    void close();

    std::string inFolder(const std::string& name) const { return path + "/" + name; }
    // Records a failure in the result; false, so that a step can return it.
    bool fail(const std::string& at, const std::string& reason);
    // True, and the result says so, when a signal asks to stop; only before the new pair is
    // current: after that, finishing is quicker than anything else.
    bool stopAsked();
    // Flushes a folder (this one by its descriptor) to the disk; false, and the result says
    // why, when that fails.
    bool sync(const std::string& folder);
    // Removes what this write made and no longer needs, a folder only when empty; what cannot
    // go is named in the result.
    void takeBack(const std::string& made, bool isFolder);

    FileSystem& files;
    const std::string path;
    PairWriteResult& result;

private:
    // How far a step got: done, failed (the result says why), or undone by another writer
    // into the same folder, which removed a folder it had made when it stopped.
    enum class Step { done, failed, again };

    Step makeFolder();
    Step openAndLock();
    Step failed(const std::string& at, const std::string& reason);

    const std::function<int()>& stopSignal;
    int descriptor = -1;
    std::vector<std::string> created;
};

// The system's words for an errno value, for a reason; systemReason() for errno now.
std::string reasonOf(int error);
std::string systemReason();

} // namespace pairwriter
