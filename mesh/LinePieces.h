#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// How the loader splits a mesh file to read it on several threads: pieces of about pieceBytes,
// each cut at a line end, read by up to `threads` threads at once, the calling one included. A
// file of one piece is read on the calling thread alone, with no thread started.
struct PieceSplit {
    std::size_t pieceBytes;
    unsigned threads;

    // The program's: a piece big enough that a thread's start costs little beside it (the
    // built-in head is one piece), and every core.
    static PieceSplit forThisMachine();
};

struct ByteRange {
    const char* begin;
    const char* end;
};

// The bytes from begin to end in pieces, in order, that together hold them all: piece k (from 1)
// ends with the line that holds byte k × pieceBytes (counting from 1), or is empty where the
// piece before already ended there or later, and the last ends at end. So a line is never cut,
// and a line longer than a piece leaves pieces after it empty.
std::vector<ByteRange> cutAtLineEnds(const char* begin, const char* end, std::size_t pieceBytes);

// Calls task(0) to task(count - 1), each once, spread over up to `threads` threads: the calling
// one and the others started here, all joined before it returns. On the calling thread it calls
// commit(0) to commit(count - 1) in that order, each as soon as its task is done, so that what
// the tasks made is taken over while the later ones run; while it waits for a task it does
// others. With one task or one thread, or where no thread can be started, the calling thread
// does them all.
void runOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task,
                  const std::function<void(std::size_t)>& commit);

// Whether the bytes lie in the read-only part of the program's or a library's image, such as a
// compiled-in resource: pages of the file that nothing ever writes to.
bool inReadOnlyImage(const char* begin, const char* end);

// Hands the whole pages within the bytes back to the system once they have been read, so that
// they no longer count to the program's memory. Only for bytes inReadOnlyImage: the system reads
// such a page again, unchanged, from the file (from its cache) if it is ever touched again.
void giveBackPages(const char* begin, const char* end);
