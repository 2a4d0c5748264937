// headgen: writes the built-in head mesh into a folder, as the pair that mesh/MeshFiles.h names.
//   headgen FOLDER
// The two files are written one after the other, each in place: the folder is data/, which git
// keeps, so git is what undoes a run cut short (git checkout data/), as running it again does.

#include "tools/headgen/HeadMesh.h"
#include "tools/meshtext/MeshText.h"
#include "tools/version/VersionText.h"

#include <getopt.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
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
                         "Writes the built-in head into FOLDER, "
                      << meshtext::vertexFileName << " and then " << meshtext::indexFileName
                      << ".\n";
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
    std::string folderName;
    if (const int status = readCommandLine(argc, argv, folderName); status >= 0)
        return status;
    const std::filesystem::path folder = folderName;
    try {
        const headgen::HeadMesh mesh = headgen::buildHeadMesh();
        std::filesystem::create_directories(folder);
        const auto cannotWrite = [](const std::filesystem::path& path) {
            std::cerr << "headgen: " << path.string()
                      << ": cannot write: " << (errno ? std::strerror(errno) : "unknown reason")
                      << "\n";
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
