// import_figures MODEL...: imports each model as meshalon-import does, with the default bounds,
// into a scratch folder, and prints what it cost: the time, the reading child's peak resident
// memory and peak held as its memory bound counts it (against the size of the model file), the
// longest it went without progress (for the stall bound) and this process's peak resident memory.

#include "tests/support/TemporaryFolder.h"
#include "tools/import/ModelImport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <variant>

int main(int argc, char* argv[]) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: import_figures MODEL...\n");
        return 2;
    }
    const TemporaryFolder scratch;
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string model = argv[i];
        const auto start = std::chrono::steady_clock::now();
        const meshalon_import::ImportOutcome outcome =
            meshalon_import::importIntoFolder(model, scratch / "out");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        const double fileBytes = double(fs::file_size(model));
        const meshalon_import::ReadFigures& reading = outcome.reading;
        const auto* imported = std::get_if<meshalon_import::Imported>(&outcome.end);
        std::printf("%s: %s, %zu triangles, %.1f s; reader: peak %.0f MB resident, %.0f MB held "
                    "(%.1f bytes a file byte), longest without progress %.2f s; importer: peak "
                    "%.0f MB resident\n",
                    model.c_str(), imported ? "imported" : "NOT imported",
                    imported ? imported->imported.mesh.triangles.size() : 0, seconds,
                    reading.peakKilobytes / 1024.0, double(reading.peakHeld) / 1e6,
                    double(reading.peakHeld) / fileBytes, reading.longestQuietSeconds,
                    self.ru_maxrss / 1024.0);
        if (!imported)
            status = 1;
    }
    return status;
}
