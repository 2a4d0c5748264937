#pragma once

#include "tools/pairwriter/ContentChecksum.h"
#include "tools/pairwriter/FileSystem.h"

#include <cstdint>
#include <functional>
#include <string>

namespace pairwriter {

// A new file filled through a FileSystem in large writes, then flushed to the disk and
// closed, each step checked. Keeps the size and checksum of what went in, and the first
// failure; once a step failed or a stop was asked for, nothing more is written.
class OutputFile {
public:
    // Takes over openDescriptor. stop is asked before every write.
    OutputFile(FileSystem& fileSystem, int openDescriptor, std::function<bool()> stop);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where the next text goes; handed to the disk by flushIfFull and finish.
    std::string& text() { return pending; }

    // Writes the text out once there is enough of it; false once writing is over.
    bool flushIfFull();

    // Writes the rest, flushes the file to the disk and closes it.
    bool finish();

    bool stopped() const { return stopWasAsked; }
    // "cannot write: File too large", or empty.
    const std::string& failure() const { return failed; }
    std::uint64_t size() const { return written; }
    std::uint64_t checksum() const { return sum.value(); }

private:
    bool writeOut();
    bool fail(const char* what);

    FileSystem& files;
    int descriptor;
    std::function<bool()> stopRequested;
    std::string pending;
    ContentChecksum sum;
    std::uint64_t written = 0;
    bool stopWasAsked = false;
    std::string failed;
};

} // namespace pairwriter
