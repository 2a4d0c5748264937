/*
 * Gives the fuzz targets one start, one scratch folder and one log record. LLVMFuzzerInitialize
 * installs the handler and makes the folder; after that each input can be split into its two files
 * by writeMeshInput, while the handler gathers info lines until resetLog clears them.
 */
#include "tests/support/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

int infoLines = 0;
QStringList infoTexts;

namespace {
// Levels other than info leave no trace here, so a warning changes neither the count nor the
// texts.
void countAndDrop(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtInfoMsg) {
        ++infoLines;
        infoTexts << text;
    }
}
} // namespace

void countInfoLines() {
    qInstallMessageHandler(countAndDrop);
}

void resetLog() {
    infoLines = 0;
    infoTexts.clear();
}

const QTemporaryDir& scratchFolder() {
    // A function-local static: the first call makes the folder, later calls return the same one,
    // and it is removed when the program exits normally.
    static const QTemporaryDir dir(
        (QDir("/dev/shm").exists() ? QString("/dev/shm") : QDir::tempPath()) +
        "/meshalon-fuzz-XXXXXX");
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        std::abort();
    }
    return dir;
}

namespace {
void writeFile(const QString& path, const char* data, size_t size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(data, qint64(size)) != qint64(size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
}
} // namespace

MeshInput writeMeshInput(const std::uint8_t* bytes, size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    const char* nul = std::find(data, data + size, '\0');
    // Steps over the NUL, which belongs to neither file: "ab", NUL, "cd" gives sizes 2 and 2.
    // Without a NUL, index is the end of the input and the index file is empty.
    const char* index = nul == data + size ? nul : nul + 1;
    // The two byte pointers point into the fuzzer's buffer, so the result must not be used after
    // that buffer is gone.
    MeshInput input{data,
                    size_t(nul - data),
                    index,
                    size_t(data + size - index),
                    scratchFolder().filePath("face-vertices.txt"),
                    scratchFolder().filePath("face-index.txt")};
    writeFile(input.vertexPath, input.vertexBytes, input.vertexSize);
    writeFile(input.indexPath, input.indexBytes, input.indexSize);
    return input;
}

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz

// The same start for every target: the log counted, and the scratch folder made before the
// first input, so that its cost is not that input's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::countInfoLines();
    fuzz::scratchFolder();
    return 0;
}
