#pragma once

#include <functional>
#include <string>

namespace meshimport {

struct ChildOutcome {
    int exitStatus = 0; // work's result, when it returned
    std::string crash;  // the signal that ended the child, empty when work returned
};

// Runs work in a child process and waits for it. Some of assimp's readers crash on broken
// files; in a child that ends in a message from the parent instead of a dead importer.
// Where no child can be made, work runs in this process.
ChildOutcome runInChildProcess(const std::function<int()>& work);

} // namespace meshimport
