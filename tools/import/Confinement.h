#pragma once

// The reading child confined as a whole by the kernel (Landlock): from the call on, whatever
// opens a file in it (our IOSystem, a reader of assimp's on its own, a library below) can read
// only beneath the model's folder, or anywhere with --allow-outside, and write nowhere; where the
// kernel offers it, it can neither bind nor connect a TCP socket, reach an abstract socket
// outside, nor signal a process outside. Best effort: what the kernel's Landlock ABI has is used,
// and where it has none, or has it switched off, the process stays as it was and ModelFiles
// checks each name itself (openat2).

#include <string>

namespace meshalon_import {

// Confines this process for good to reading beneath folder (anything, when allowOutside; an
// empty folder: nothing). Open what it needs outside first. True when it is confined.
bool confineToFolder(const std::string& folder, bool allowOutside);

// Whether confineToFolder confined this process.
bool confined();

} // namespace meshalon_import
