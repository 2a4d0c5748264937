#include "mesh/LinePieces.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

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

namespace {

// Which tasks are done, for the thread that commits them in order.
class DoneTasks {
public:
    explicit DoneTasks(std::size_t count)
        : done(count, false) {}

    void markDone(std::size_t task) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done[task] = true;
        }
        changed.notify_one();
    }

    bool isDone(std::size_t task) {
        const std::lock_guard<std::mutex> lock(mutex);
        return done[task];
    }

    void waitFor(std::size_t task) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return bool(done[task]); });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> done;
};

} // namespace

void runOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task,
                  const std::function<void(std::size_t)>& commit) {
    if (count == 0)
        return;
    std::atomic<std::size_t> next{0};
    DoneTasks done(count);
    const auto runOne = [&](std::size_t i) {
        task(i);
        done.markDone(i);
    };
    std::vector<std::thread> helpers;
    const std::size_t started = std::min<std::size_t>(std::max(threads, 1u), count) - 1;
    helpers.reserve(started);
    for (std::size_t i = 0; i < started; ++i) {
        try {
            helpers.emplace_back([&] {
                for (std::size_t taken = next++; taken < count; taken = next++)
                    runOne(taken);
            });
        } catch (const std::system_error&) {
            break; // the threads there are do the rest
        }
    }
    for (std::size_t committed = 0; committed < count; ++committed) {
        while (!done.isDone(committed)) {
            const std::size_t taken = next++;
            if (taken >= count) {
                done.waitFor(committed);
                break;
            }
            runOne(taken);
        }
        commit(committed);
    }
    for (std::thread& helper : helpers)
        helper.join();
}

bool inReadOnlyImage(const char* begin, const char* end) {
    struct Bytes {
        std::uintptr_t begin;
        std::uintptr_t end;
        bool found;
    } bytes{std::uintptr_t(begin), std::uintptr_t(end), false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& wanted = *static_cast<Bytes*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                // A writable segment may hold pages written at load time (relocations).
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0)
                    continue;
                const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                if (wanted.begin >= start && wanted.end <= start + segment.p_filesz) {
                    wanted.found = true;
                    return 1;
                }
            }
            return 0;
        },
        &bytes);
    return bytes.found;
}

void giveBackPages(const char* begin, const char* end) {
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (std::uintptr_t(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t last = std::uintptr_t(end) & ~(page - 1);
    // Not MADV_COLD, which leaves the pages counted, nor MADV_PAGEOUT, which would drop them
    // from the file's cache too, so that the next start reads them from disk.
    if (first < last)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}
