// headgen: writes the built-in head mesh, face-vertices.txt and face-index.txt, into a folder.
//   headgen <folder>

#include "HeadMesh.h"
#include "MeshPairWriter.h"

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
        // Both files or neither, so a failed run never leaves a mismatched pair in data/.
        if (const auto failure = meshtext::writeMeshPair(folder, mesh.points, mesh.triangles)) {
            std::cerr << "headgen: " << failure->path << ": " << failure->reason << "\n";
            return 1;
        }
        std::cout << mesh.points.size() << " vertices, " << mesh.triangles.size()
                  << " triangles written to " << folder << "\n";
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
