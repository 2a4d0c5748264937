#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// Keeps records of one kind in a few large blocks, each record in a place of its own that never
// moves, so that faces can point at vertex records. The blocks double in size up to a limit: a
// small mesh takes little room and a large one few allocations. A block's unused end is never
// written, so it costs address space but no memory. A pool filled on a thread of its own hands
// its blocks to another whole, so the records stay where they were made.
template <typename Record> class RecordPool {
public:
    RecordPool() = default;
    RecordPool(RecordPool&&) noexcept = default;
    RecordPool& operator=(RecordPool&&) noexcept = default;
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;

    Record* add(const Record& record) {
        if (blocks.empty() || blocks.back().used == blocks.back().capacity)
            grow();
        Block& block = blocks.back();
        Record* slot = block.records.get() + block.used++;
        *slot = record;
        return slot;
    }

    // Room for count records that the caller writes where it likes, the pool owning them from
    // then on; add() never writes there. Not initialised: a page of it costs memory only once a
    // record is written to it, so a bound known beforehand costs address space only. nullptr
    // where there is not that much address space.
    Record* addRoom(std::size_t count) {
        Record* const room = new (std::nothrow) Record[count];
        if (!room)
            return nullptr;
        rooms.emplace_back(room);
        // Written here and there, so small pages: where huge pages are the system's default, a
        // record would bring 2 MB around it.
        const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        const std::uintptr_t first = (std::uintptr_t(room) + page - 1) & ~(page - 1);
        const std::uintptr_t last = std::uintptr_t(room + count) & ~(page - 1);
        if (first < last)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_NOHUGEPAGE);
        return room;
    }

    // The addresses of the records add() made, in the order it made them, onto the end of list.
    void appendAddressesTo(std::vector<Record*>& list) const {
        for (const Block& block : blocks) {
            for (std::size_t i = 0; i < block.used; ++i)
                list.push_back(block.records.get() + i);
        }
    }

    // Takes over other's blocks and room after its own; records added later go after other's.
    void adopt(RecordPool&& other) {
        std::move(other.blocks.begin(), other.blocks.end(), std::back_inserter(blocks));
        other.blocks.clear();
        std::move(other.rooms.begin(), other.rooms.end(), std::back_inserter(rooms));
        other.rooms.clear();
    }

private:
    static constexpr std::size_t firstBlock = 1024;
    static constexpr std::size_t largestBlock = std::size_t(1) << 20;

    struct Block {
        std::unique_ptr<Record[]> records;
        std::size_t capacity;
        std::size_t used;
    };

    void grow() {
        const std::size_t capacity =
            blocks.empty() ? firstBlock : std::min(2 * blocks.back().capacity, largestBlock);
        // Not value-initialised: the pages stay untouched until records are written to them.
        blocks.push_back({std::unique_ptr<Record[]>(new Record[capacity]), capacity, 0});
    }

    std::vector<Block> blocks;
    std::vector<std::unique_ptr<Record[]>> rooms;
};
