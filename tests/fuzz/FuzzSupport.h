#pragma once

#include <QString>
#include <QTemporaryDir>

// What the fuzz targets share: their start (LLVMFuzzerInitialize, in FuzzSupport.cpp), a
// scratch folder, a count of the loader's log lines and a check that stops the run.
namespace fuzz {

// Info-level lines logged since the count was last set; the messages themselves are dropped.
extern int infoLines;
void countInfoLines();

// A folder for the files each input is written to, made once: on a tmpfs where there is one,
// since the files are rewritten for every input.
const QTemporaryDir& scratchFolder();

// A broken promise: says which and aborts, so libFuzzer keeps the input.
void check(bool condition, const char* what);

} // namespace fuzz
