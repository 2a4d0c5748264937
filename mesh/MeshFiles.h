#pragma once

// The two files of a mesh, as the viewer reads them and every tool writes them: their names
// and the form of their lines, declared here and nowhere else. Without Qt, so that the tools
// take them from here too; the build reads the names out of this file
// (cmake/MeshalonMeshResources.cmake), so each stays on one line as it is.

struct MeshFiles {
    // One vertex a line: "x,y,z".
    static constexpr const char* vertexName = "face-vertices.txt";
    // One triangle a line: "a,b,c", vertex lines counted from 0.
    static constexpr const char* indexName = "face-index.txt";
    // Between the fields of a line.
    static constexpr char separator = ',';
    // What the tools end each line with; the viewer reads either.
    static constexpr const char* vertexLineEnd = "\n";
    static constexpr const char* indexLineEnd = "\r\n";
};
