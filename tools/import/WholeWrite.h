#pragma once

// Writing a whole text to a descriptor, unbuffered, so that a failure is seen where it happens.

#include <string>

namespace meshalon_import {

// 0 once all of text is written, or the reason it could not be (an errno value; EIO for a write
// that took nothing).
int writeWhole(int descriptor, const std::string& text);

} // namespace meshalon_import
