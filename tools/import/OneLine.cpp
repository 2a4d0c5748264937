/*
 * Copies a text byte by byte, with escapes in place of control characters and backslashes; bytes
 * from 0x80 up, such as those of UTF-8, pass through unchanged.
 */
#include "tools/import/OneLine.h"

#include <cstdio>

namespace meshalon_import {

std::string oneLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\t')
            line += "\\t";
        else if (byte < 0x20 || byte == 0x7f) {
            // Room for four characters and the terminating null: byte 0x1b gives \x1b.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            line += escape;
        } else
            line += c;
    }
    return line;
}

} // namespace meshalon_import
