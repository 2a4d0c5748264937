#include "FuzzSupport.h"

#include <QDir>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

int infoLines = 0;

namespace {
void countAndDrop(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type == QtInfoMsg)
        ++infoLines;
}
} // namespace

void countInfoLines() {
    qInstallMessageHandler(countAndDrop);
}

const QTemporaryDir& scratchFolder() {
    static const QTemporaryDir dir(
        (QDir("/dev/shm").exists() ? QString("/dev/shm") : QDir::tempPath()) +
        "/meshalon-fuzz-XXXXXX");
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        std::abort();
    }
    return dir;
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
