#pragma once

#include "mesh/Face.h"
#include "mesh/RecordPool.h"
#include "mesh/Vertex.h"

#include <QString>

#include <vector>

// The mesh shown by the viewer, loaded once from two comma-separated text files.
class Mesh {
public:
    static const QString builtInVertexPath; // ":data/data/face-vertices.txt"
    static const QString builtInIndexPath;  // ":data/data/face-index.txt"

    // Loads the compiled-in mesh.
    Mesh();
    // Loads from other files; the program itself never does, tests and tools do.
    Mesh(const QString& vertexPath, const QString& indexPath);

    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    std::vector<Vertex*> vertices; // in file order
    std::vector<Face*> faces;      // in file order

private:
    void readVertices(const QString& path);
    void readFaces(const QString& path);

    RecordPool<Vertex> vertexRecords;
    RecordPool<Face> faceRecords;
};
