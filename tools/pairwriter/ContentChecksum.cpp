#include "tools/pairwriter/ContentChecksum.h"

#include <fstream>
#include <vector>

namespace pairwriter {

bool ContentChecksum::ofFile(const std::string& path, std::uint64_t& size,
                             std::uint64_t& checksum) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    ContentChecksum sum;
    std::vector<char> block(1 << 20);
    size = 0;
    while (in) {
        in.read(block.data(), std::streamsize(block.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        sum.add(block.data(), got);
        size += got;
    }
    if (!in.eof())
        return false;
    checksum = sum.value();
    return true;
}

} // namespace pairwriter
