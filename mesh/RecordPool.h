#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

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

    // Room for at least count records before the next block, when it has no block yet: a bound
    // known beforehand costs address space only, where doubling blocks would leave a partly
    // written page at the end of each.
    void reserve(std::size_t count) {
        if (blocks.empty() && count > 0)
            blocks.push_back({std::unique_ptr<Record[]>(new Record[count]), count, 0});
    }

    // The addresses of the records, in the order they were added, onto the end of list.
    void appendAddressesTo(std::vector<Record*>& list) const {
        for (const Block& block : blocks) {
            for (std::size_t i = 0; i < block.used; ++i)
                list.push_back(block.records.get() + i);
        }
    }

    std::size_t size() const {
        std::size_t count = 0;
        for (const Block& block : blocks)
            count += block.used;
        return count;
    }

    // Takes over other's blocks after its own; records added later go after other's.
    void adopt(RecordPool&& other) {
        std::move(other.blocks.begin(), other.blocks.end(), std::back_inserter(blocks));
        other.blocks.clear();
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
};
