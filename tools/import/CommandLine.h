#pragma once

// meshalon-import's command line: its options, their checks and complaints, its usage and its
// version. glibc's getopt_long parses; the defaults shown are those of a default ImportOptions.

#include "tools/import/ModelImport.h"

#include <string>

namespace meshalon_import {

// The environment variable that names the command of a program that runs meshalon-import for
// its own user and gives OUTPUT_DIR itself, as the last operand (tools/dev.sh view): a wrong
// command line is then told in that user's terms, and --help prints the options alone.
inline constexpr const char* callerVariable = "MESHALON_IMPORT_CALLER";

struct CommandLine {
    enum class Kind { import, help, version, wrong };
    Kind kind = Kind::wrong;
    std::string complaint; // what is wrong, naming what was typed
    std::string model;
    std::string output;
    ImportOptions options;
};

// forCaller: run by the command of callerVariable, which gives OUTPUT_DIR as the last operand,
// so that a complaint counts and names only the operands its user typed, MODEL alone.
CommandLine parseCommandLine(int argc, const char* const argv[], bool forCaller = false);

// What --help prints, with programName in it: the whole usage, or for a caller the options.
std::string usageText(const std::string& programName, bool forCaller = false);

// What --version prints.
std::string versionText(const std::string& programName);

} // namespace meshalon_import
