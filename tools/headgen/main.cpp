// headgen: writes the built-in head mesh, face-vertices.txt and face-index.txt, into a folder.
//   headgen FOLDER

#include "tools/headgen/HeadMesh.h"
#include "tools/pairwriter/MeshPairWriter.h"
#include "tools/process/StopSignals.h"
#include "tools/version/VersionText.h"

#include <getopt.h>

#include <exception>
#include <iostream>
#include <string>

namespace {

// The folder named on the command line, or the status to end with at once: --help and
// --version answered, anything else refused in one line.
int readCommandLine(int argc, char* argv[], std::string& folder) {
    // Codes above every letter, so that a complaint's optopt tells a letter from a name.
    enum { help = 256, version };
    const option options[] = {{"help", no_argument, nullptr, help},
                              {"version", no_argument, nullptr, version},
                              {nullptr, 0, nullptr, 0}};
    const auto refuse = [](const std::string& complaint) {
        std::cerr << "headgen: " << complaint << "; try 'headgen --help'\n";
        return 2;
    };
    opterr = 0;
    for (int code; (code = getopt_long(argc, argv, "h", options, nullptr)) != -1;) {
        if (code == help || code == 'h') {
            std::cout << "Usage: headgen FOLDER\n"
                         "Writes the built-in head, face-vertices.txt and face-index.txt, into "
                         "FOLDER,\nboth files or neither.\n";
            return 0;
        }
        if (code == version) {
            std::cout << version::text("headgen");
            return 0;
        }
        return refuse("wrong option " + (optopt > 0 && optopt < 256
                                             ? std::string("-") + char(optopt)
                                             : std::string(argv[optind - 1])));
    }
    if (argc - optind != 1)
        return refuse("expected FOLDER, got " + std::to_string(argc - optind) + " arguments");
    folder = argv[optind];
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    std::string folder;
    if (const int status = readCommandLine(argc, argv, folder); status >= 0)
        return status;
    try {
        const headgen::HeadMesh mesh = headgen::buildHeadMesh();
        // Both files or neither, so a failed or stopped run never leaves a mismatched pair in
        // data/.
        const process::StopSignals signals;
        const pairwriter::PairWriteResult result =
            pairwriter::MeshPairWriter(pairwriter::FileSystem::system(),
                                       process::StopSignals::pending)
                .write(folder, mesh.points, mesh.triangles);
        switch (result.status) {
        case pairwriter::PairWriteResult::Status::written:
            break;
        case pairwriter::PairWriteResult::Status::failed:
            std::cerr << "headgen: " << result.path << ": " << result.reason << "\n";
            return 1;
        case pairwriter::PairWriteResult::Status::stopped:
            std::cerr << "headgen: " << folder << ": stopped by "
                      << process::StopSignals::nameOf(result.signal)
                      << (result.newPairInPlace ? " after the new pair was in place\n"
                                                : "; the folder is as it was\n");
            process::StopSignals::endByPendingSignal();
        }
        std::cout << mesh.points.size() << " vertices, " << mesh.triangles.size()
                  << " triangles written to " << folder << "\n";
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
