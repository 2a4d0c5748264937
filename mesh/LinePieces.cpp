#include "mesh/LinePieces.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

PieceSplit PieceSplit::forThisMachine() {
    // Measured (docs/benchmarks.md): files of 290 kB (10k vertices) in two pieces loaded no
    // faster than in one, files of 870 kB twice as fast. Well above the built-in files (210 and
    // 215 kB), and small enough that a million vertices make several pieces a core, so that a
    // core slowed by other work takes fewer.
    constexpr std::size_t pieceBytes = std::size_t(512) << 10;
    return {pieceBytes, std::max(1u, std::thread::hardware_concurrency())};
}

std::vector<ByteRange> cutAtLineEnds(const char* begin, const char* end, std::size_t pieceBytes) {
    const auto size = std::size_t(end - begin);
    const std::size_t step = std::max<std::size_t>(pieceBytes, 1);
    std::vector<ByteRange> pieces;
    pieces.reserve(size / step + 1);
    const char* start = begin;
    for (std::size_t nominal = step; nominal < size; nominal += step) {
        // An LF at or past the cut before start: this piece is empty.
        const char* const cut = begin + nominal - 1;
        const char* pieceEnd = start;
        if (cut >= start) {
            const auto* lineFeed =
                static_cast<const char*>(std::memchr(cut, '\n', std::size_t(end - cut)));
            pieceEnd = lineFeed ? lineFeed + 1 : end;
        }
        pieces.push_back({start, pieceEnd});
        start = pieceEnd;
    }
    pieces.push_back({start, end});
    return pieces;
}

void runOnThreads(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t)>& task) {
    if (count == 0)
        return;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            task(i);
    };
    std::vector<std::thread> helpers;
    const std::size_t started = std::min<std::size_t>(std::max(threads, 1u), count) - 1;
    helpers.reserve(started);
    for (std::size_t i = 0; i < started; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads there are do the rest
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
}
