#pragma once

#include "mesh/Face.h"
#include "mesh/RecordPool.h"
#include "mesh/Vertex.h"

#include <QString>

#include <memory>
#include <vector>

struct PieceSplit;
class MeshReading;

// The mesh shown by the viewer, loaded once, on construction, from two comma-separated text
// files: the vertex file, a line "x,y,z" per vertex, then the index file, a line "a,b,c" of
// vertex positions (from 0) per triangle. Lines end in LF or CR LF; fields after the third are
// ignored. What it does with what it finds:
// - It logs the working directory first, at info level.
// - A file that cannot be opened logs "ERROR\n" once at info level and gives no records; the
//   other file is read all the same.
// - A field that does not convert reads as 0 (0.0 for a coordinate), as does a number beyond
//   the range of a double or an int; the record is still made. "nan" and "inf" read as such.
// - A line with fewer than three fields, and a triangle naming a position outside the vertex
//   list, are skipped. A file with skipped lines gets one info line, "<path>: skipped N lines
//   with fewer than three fields" (the index file's goes on "or a vertex index out of range").
// It never reads outside either list and never throws; it loads what it can.
// Lines and numbers mean what the toolkit's text stream and conversions make of them. Lines of
// plain ASCII are read straight from the file's bytes, mapped in place (a compiled-in file is
// not copied), each line of three plain numbers in one scan, and converted there with the same
// result to the bit; any other field, and every line from the first byte outside ASCII on, goes
// through the toolkit. A large file is read so on every core, in pieces cut at line ends and
// joined in file order, and a large compiled-in file's pages go back to the system once read;
// the built-in head is small enough to be read on the calling thread, with no thread started.
// Every thread is joined before the constructor returns, but for the one an EarlyMeshLoad
// started (mesh/EarlyMeshLoad.h), which finishLoading() joins.
class Mesh {
public:
    // The compiled-in pair, by the names of mesh/MeshFiles.h under ":data/data/".
    static const QString builtInVertexPath;
    static const QString builtInIndexPath;

    // Loads the compiled-in mesh; takes over the reading of a running EarlyMeshLoad, if any.
    Mesh();
    // Loads from other files; the program itself never does, tests and tools do.
    Mesh(const QString& vertexPath, const QString& indexPath);
    // The same, read in pieces of another size or on another number of threads (see
    // mesh/LinePieces.h): the records are the same whatever the split; tests and benchmarks
    // choose one.
    Mesh(const QString& vertexPath, const QString& indexPath, const PieceSplit& split);
    ~Mesh();

    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Ends a load taken over from an EarlyMeshLoad: waits for its reading, then fills the lists
    // and writes the log lines it owes, exactly as the constructor would have. Until then the
    // lists are empty; the view calls it before anything reads them (when its OpenGL context is
    // made, before the window is first shown). Does nothing for any other load, or a second time.
    void finishLoading();

    std::vector<Vertex*> vertices; // in file order
    std::vector<Face*> faces;      // in file order

private:
    void load(const QString& vertexPath, const QString& indexPath, const PieceSplit& split);

    RecordPool<Vertex> vertexRecords;
    RecordPool<Face> faceRecords;
    std::unique_ptr<MeshReading> unfinished;
};
