#pragma once

#include <string>

namespace meshalon_import {

// Lines for standard error that cannot stop the program: a closed standard error (a pipe whose
// reader has gone) or a failing one (a full disk) fails the write, never the import, since what
// is said there is only about the import. SIGPIPE is held back while writing, so that it does
// not reach the stop request that a closed standard output makes.
class StandardError {
public:
    // Writes text whole; false when it could not.
    static bool write(const std::string& text);
    // Whether any write has failed.
    static bool failed();
};

} // namespace meshalon_import
