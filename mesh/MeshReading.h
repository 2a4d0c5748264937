#pragma once

#include "mesh/Face.h"
#include "mesh/LinePieces.h"
#include "mesh/RecordPool.h"
#include "mesh/Vertex.h"

#include <QFile>
#include <QString>

#include <thread>
#include <vector>

// How far the reading of one file got.
struct ReadingProgress {
    qint64 lines = 0; // read so far
    int skipped = 0;  // of those, with fewer than three fields or refused as a record
};

// One file of the pair and the records read from it so far.
template <typename Record> struct FileReading {
    explicit FileReading(const QString& filePath);

    QString path;
    QFile file;
    bool opened;
    // The file's bytes in place (a compiled-in file is not copied), or nullptr.
    const char* text = nullptr;
    qint64 size = 0;
    RecordPool<Record> records;
    std::vector<Record*> list; // the records in file order
    ReadingProgress progress;
    bool plainPartRead = false;
    bool whole = false; // the plain part was every line
};

// The loading of a mesh file pair, in two parts. The plain part reads the bytes of the lines
// that are plain ASCII, in pieces on several threads (see PieceSplit), with nothing that depends
// on the locale or the toolkit's state: it may run on a thread of its own. finish() does the
// rest on the thread that made the reading, the toolkit's: the lines from the first byte outside
// ASCII on, through the toolkit's text stream (all of the file where the locale's encoding does
// not read ASCII as itself), the log lines in their order, and the records into the mesh. The
// files are opened and mapped where the reading is made: QFile is an object of that thread.
class MeshReading {
public:
    MeshReading(const QString& vertexPath, const QString& indexPath, const PieceSplit& split);
    // Waits for a thread still reading.
    ~MeshReading();

    MeshReading(const MeshReading&) = delete;
    MeshReading& operator=(const MeshReading&) = delete;

    // Reads the plain part on a thread of its own; where none can be started, finish() reads it.
    void startOnThread();

    // Whether finish() would write the same log lines and make the same records whenever it
    // ran: both files opened (no "ERROR\n" owed, which comes before any other line) and the
    // locale's encoding one in which an ASCII byte reads as itself.
    bool mayFinishLater() const;

    // Once: waits for the thread, reads what is left, writes the log lines after the working
    // directory's and hands the records over, in file order.
    void finish(std::vector<Vertex*>& vertices, RecordPool<Vertex>& vertexRecords,
                std::vector<Face*>& faces, RecordPool<Face>& faceRecords);

private:
    void readPlainParts();

    PieceSplit split;
    FileReading<Vertex> vertexFile;
    FileReading<Face> indexFile;
    std::thread thread;
};
