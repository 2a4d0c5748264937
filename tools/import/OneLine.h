#pragma once

// Every ending of meshalon-import is one line, whatever the paths and reasons in it hold.

#include <string>

namespace meshalon_import {

// text with each control character written as an escape (\n, \r, \t, \xHH) and each backslash
// doubled, so that a newline in a path cannot split the line and an escape reads back as one.
std::string oneLine(const std::string& text);

} // namespace meshalon_import
