#pragma once

#include "tools/pairwriter/ReplacementState.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pairwriter {

// How a file that is replaced was set up, for its successor.
struct FilePermissions {
    mode_t mode = 0;
    bool owned = false; // owner and group below are the old file's
    uid_t owner = 0;
    gid_t group = 0;
};

// The folder a replacement writes into: made with any missing parents, opened and locked, and
// what each file in it is to be like. Writers into the same folder take turns. The folders made
// here are removed again, where still empty, unless the replacement got as far as its journal.
class OutputFolder {
public:
    explicit OutputFolder(ReplacementState& replacement);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // The folder made if missing, opened and locked (state.folderDescriptor); false, and the
    // result says why, when it cannot be.
    bool reach();

    // The mode of the file to be replaced, or the usual one for a new file; nothing, and the
    // result says why, when a folder stands in the way.
    std::optional<FilePermissions> permissionsFor(const std::string& name);

    // Lets the lock go once the replacement is over.
    void close();

private:
    // How far a step got: done, failed (the result says why), or undone by another writer
    // into the same folder, which removed a folder it had made when it stopped.
    enum class Step { done, failed, again };

    Step makeFolder();
    Step openAndLock();
    Step failed(const std::string& path, const std::string& reason);

    ReplacementState& state;
    std::vector<std::string> created;
};

} // namespace pairwriter
