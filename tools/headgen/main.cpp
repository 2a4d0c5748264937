// headgen: writes the built-in head mesh into a folder, as the pair that mesh/MeshFiles.h names.
//   headgen <folder>
// The two files are written one after the other, each in place: the folder is data/, which git
// keeps, so git is what undoes a run cut short (git checkout data/), as running it again does.

#include "tools/headgen/HeadMesh.h"
#include "tools/meshtext/MeshText.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::cerr << "usage: headgen <output folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    try {
        const headgen::HeadMesh mesh = headgen::buildHeadMesh();
        std::filesystem::create_directories(folder);
        const auto cannotWrite = [](const std::filesystem::path& path) {
            std::cerr << "headgen: " << path.string() << ": cannot write: "
                      << (errno ? std::strerror(errno) : "unknown reason") << "\n";
            return 1;
        };
        const std::filesystem::path vertices = folder / meshtext::vertexFileName;
        errno = 0;
        if (!meshtext::writeVerticesFile(vertices, mesh.points))
            return cannotWrite(vertices);
        const std::filesystem::path index = folder / meshtext::indexFileName;
        errno = 0;
        if (!meshtext::writeTrianglesFile(index, mesh.triangles))
            return cannotWrite(index);
        std::cout << mesh.points.size() << " vertices, " << mesh.triangles.size()
                  << " triangles written to " << folder.string() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "headgen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
