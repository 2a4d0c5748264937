#pragma once

#include "tools/pairwriter/WriteState.h"

#include <string>
#include <vector>

namespace pairwriter {

// The folder a write goes into: made with any missing parents, opened and locked. Writers into
// the same folder take turns. The folders made here are removed again, where empty, unless the
// new pair got in place.
class OutputFolder {
public:
    explicit OutputFolder(WriteState& state);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // The folder made if missing, opened and locked (state.folderDescriptor); false, and the
    // result says why, when it cannot be.
    bool reach();

    // Lets the lock go once the write is over.
    void close();

private:
    // How far a step got: done, failed (the result says why), or undone by another writer
    // into the same folder, which removed a folder it had made when it stopped.
    enum class Step { done, failed, again };

    Step makeFolder();
    Step openAndLock();
    Step failed(const std::string& path, const std::string& reason);

    WriteState& state;
    std::vector<std::string> created;
};

} // namespace pairwriter
