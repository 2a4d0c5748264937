#pragma once

// What a program of ours prints for --version, in the form GNU programs print it: its name, the
// package and the version on the first line, then the copyright and the licence.

#include <string>

namespace version {

// The whole text, each line ending in a newline, for program (as "meshalon-import").
std::string text(const std::string& program);

} // namespace version
