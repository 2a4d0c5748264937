#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pairwriter {

// FNV-1a over a file's bytes, in 64 bits: enough to tell a finished file from any other that
// might stand under its name, and cheap beside formatting the text.
class ContentChecksum {
public:
    void add(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            sum ^= static_cast<unsigned char>(bytes[i]);
            sum *= 0x100000001b3u;
        }
    }
    std::uint64_t value() const { return sum; }

    // Of a whole regular file, its last name not a link; false for anything else, or one
    // that cannot be read to its end.
    static bool ofFile(const std::string& path, std::uint64_t& size, std::uint64_t& checksum);

private:
    std::uint64_t sum = 0xcbf29ce484222325u;
};

} // namespace pairwriter
