#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

// Keeps records of one kind in a few large blocks, each record in a place of its own that never
// moves, so that faces can point at vertex records. The blocks double in size up to a limit: a
// small mesh takes little room and a large one few allocations. A block's unused end is never
// written, so it costs address space but no memory.
template <typename Record> class RecordPool {
public:
    RecordPool() = default;
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;

    Record* add(const Record& record) {
        if (used == capacity)
            grow();
        Record* slot = blocks.back().get() + used++;
        *slot = record;
        return slot;
    }

private:
    static constexpr std::size_t firstBlock = 1024;
    static constexpr std::size_t largestBlock = std::size_t(1) << 20;

    void grow() {
        capacity = blocks.empty() ? firstBlock : std::min(2 * capacity, largestBlock);
        // Not value-initialised: the pages stay untouched until records are written to them.
        blocks.emplace_back(new Record[capacity]);
        used = 0;
    }

    std::vector<std::unique_ptr<Record[]>> blocks;
    std::size_t used = 0;
    std::size_t capacity = 0;
};
