#pragma once

// meshalon-import's command line: its options, their checks and complaints, its usage and its
// version. glibc's getopt_long parses; the defaults shown are those of a default ImportOptions.

#include "tools/import/ModelImport.h"

#include <string>

namespace meshalon_import {

struct CommandLine {
    enum class Kind { import, help, version, wrong };
    Kind kind = Kind::wrong;
    std::string complaint; // what is wrong, naming what was typed
    std::string model;
    std::string output;
    ImportOptions options;
};

CommandLine parseCommandLine(int argc, const char* const argv[]);

// What --help prints, with programName in it.
std::string usageText(const std::string& programName);

// What --version prints.
std::string versionText(const std::string& programName);

} // namespace meshalon_import
