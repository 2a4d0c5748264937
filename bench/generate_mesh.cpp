// Writes the benchmarks' grid mesh of a given number of vertices into a folder, as the pair of
// text files a viewer can be built on: generate_mesh VERTICES FOLDER.

#include "bench/support/GeneratedMesh.h"

#include <QString>

#include <cstdio>

int main(int argc, char* argv[]) {
    bool counted = false;
    const int vertexCount = argc == 3 ? QString(argv[1]).toInt(&counted) : 0;
    if (!counted || vertexCount < 1) {
        std::fprintf(stderr, "usage: %s VERTICES FOLDER\n", argv[0]);
        return 2;
    }
    if (!GeneratedMesh::write(QString::fromLocal8Bit(argv[2]), vertexCount)) {
        std::fprintf(stderr, "%s: cannot write the mesh to %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
