// meshalon-import MODEL OUTPUT_DIR: turns a model file into the two mesh files that a
// Meshalon build compiles in (see the README, "View your own mesh").

#include "ChildProcess.h"
#include "ImportError.h"
#include "MeshPairWriter.h"
#include "MeshText.h"
#include "ModelImport.h"

#include <cstring>
#include <iostream>
#include <new>
#include <string>

namespace {

constexpr const char* programName = "meshalon-import";

void printUsage(std::ostream& out) {
    out << "Usage: " << programName << " MODEL OUTPUT_DIR\n"
        << "\n"
        << "Reads MODEL in any format assimp reads (OBJ, PLY, STL, OFF, glTF 2 and more),\n"
        << "merges the triangles of all its meshes with their node transforms applied,\n"
        << "centres the result on the origin, scales it to a height of 1 and writes\n"
        << meshtext::vertexFileName << " and " << meshtext::indexFileName
        << " into OUTPUT_DIR, which is created if missing.\n"
        << "Either both files are replaced or neither.\n"
        << "\n"
        << "To compile the mesh into the viewer, configure Meshalon with\n"
        << "  cmake -DMESHALON_MESH_DIR=OUTPUT_DIR ...\n"
        << "\n"
        << "Exit status: 0 on success, 1 when the model cannot be imported or written,\n"
        << "2 for a wrong command line.\n";
}

std::string counted(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string point(const meshtext::Point& p) {
    return "(" + meshtext::formatCoordinate(p.x) + ", " + meshtext::formatCoordinate(p.y) + ", " +
           meshtext::formatCoordinate(p.z) + ")";
}

} // namespace

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage(std::cout);
            return 0;
        }
    if (argc != 3) {
        std::cerr << programName << ": expected MODEL and OUTPUT_DIR, got " << argc - 1
                  << " argument" << (argc == 2 ? "" : "s") << "\n";
        printUsage(std::cerr);
        return 2;
    }
    const std::string model = argv[1];
    const std::string output = argv[2];

    meshimport::ImportOptions options;
    options.progress = [&model](const std::string& what) {
        std::cerr << programName << ": " << model << ": " << what << std::endl;
    };
    const auto import = [&]() -> int {
        try {
            const meshimport::ImportedMesh imported =
                meshimport::importModel(model, output, options);
            const meshimport::BoundingBox box = meshimport::boundingBoxOf(imported.mesh.vertices);
            // Three vertices at least, but there may be a single triangle.
            std::cout << programName << ": " << output << ": " << imported.mesh.vertices.size()
                      << " vertices, " << counted(imported.mesh.triangles.size(), "triangle")
                      << "; bounding box " << point(imported.sourceBox.min) << " to "
                      << point(imported.sourceBox.max) << ", written as " << point(box.min)
                      << " to " << point(box.max) << std::endl;
            return 0;
        } catch (const meshimport::ImportError& error) {
            std::cerr << programName << ": " << error.file() << ": " << error.reason() << std::endl;
        } catch (const std::bad_alloc&) {
            std::cerr << programName << ": " << model << ": out of memory" << std::endl;
        }
        return 1;
    };
    const meshimport::ChildOutcome outcome = meshimport::runInChildProcess(import);
    if (!outcome.crash.empty())
        std::cerr << programName << ": " << model << ": the model reader crashed on this file ("
                  << outcome.crash << "); " << output << " is left as it was" << std::endl;
    return outcome.exitStatus;
}
