#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// What the fuzz targets share: their start (LLVMFuzzerInitialize, in FuzzSupport.cpp), a
// scratch folder, a count of the loader's log lines and a check that stops the run.
namespace fuzz {

// Info-level lines logged since the last resetLog(), and their texts; nothing is printed.
extern int infoLines;
extern QStringList infoTexts;
void countInfoLines();
void resetLog();

// A folder for the files each input is written to, made once: on a tmpfs where there is one,
// since the files are rewritten for every input.
const QTemporaryDir& scratchFolder();

// An input of the loader's targets as the two mesh files: the bytes before the first NUL are the
// vertex file, the rest the index file, both written to the scratch folder.
struct MeshInput {
    const char* vertexBytes;
    size_t vertexSize;
    const char* indexBytes;
    size_t indexSize;
    QString vertexPath;
    QString indexPath;
};
MeshInput writeMeshInput(const std::uint8_t* bytes, size_t size);

// A broken promise: says which and aborts, so libFuzzer keeps the input.
void check(bool condition, const char* what);

} // namespace fuzz
