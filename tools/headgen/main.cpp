// headgen: writes the built-in head mesh, face-vertices.txt and face-index.txt, into a folder.
//   headgen <folder>

#include "tools/headgen/HeadMesh.h"
#include "tools/pairwriter/MeshPairWriter.h"
#include "tools/process/StopSignals.h"

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::cerr << "usage: headgen <output folder>\n";
        return 2;
    }
    const std::string folder = argv[1];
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
