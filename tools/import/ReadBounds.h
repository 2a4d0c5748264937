#pragma once

#include <algorithm>
#include <cstdint>

namespace meshalon_import {

// How far the reading child may go before it is ended as broken.
struct ReadBounds {
    // The longest it may go without getting any further.
    double stallSeconds = 60.0;
    // The longest the whole read may take, progress or not (--time-limit).
    double timeLimitSeconds = 600.0;
    // The most it may hold: perFileByte times the bytes of the files it opened, but never
    // less than floor; exactly fixed where that is not 0 (--memory-limit).
    std::uint64_t floor = 2000000000;
    std::uint64_t perFileByte = 40;
    std::uint64_t fixed = 0;

    std::uint64_t memoryFor(std::uint64_t fileBytes) const {
        if (fixed != 0)
            return fixed;
        const std::uint64_t most = UINT64_MAX / perFileByte;
        return std::max(floor, fileBytes > most ? UINT64_MAX : fileBytes * perFileByte);
    }
};

} // namespace meshalon_import
