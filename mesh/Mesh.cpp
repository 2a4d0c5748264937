#include "mesh/Mesh.h"

#include "mesh/LineFields.h"
#include "mesh/LinePieces.h"
#include "mesh/MeshFiles.h"
#include "mesh/PlainNumber.h"
#include "mesh/QtCompat.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTextCodec>

#include <cstring>

const QString Mesh::builtInVertexPath = QStringLiteral(":data/data/") + MeshFiles::vertexName;
const QString Mesh::builtInIndexPath = QStringLiteral(":data/data/") + MeshFiles::indexName;

namespace {

// A field of a line of ASCII bytes, which are the characters of their codes: read straight
// from the bytes where its form is plain, else by the toolkit from the same characters.
template <typename Number> Number fromBytes(const char* begin, const char* end) {
    Number value;
    if (!readPlainNumber(begin, end, value)) {
        const QString text = QString::fromLatin1(begin, int(end - begin));
        convertField(qtcompat::partOf(text), value);
    }
    return value;
}

// The encodings in which an ASCII byte always reads as the character of its code, whatever came
// before it; the text stream reads a file without a byte-order mark in the locale's (on Qt 6
// too: the codec is Core5Compat's, see mesh/QtCompat.h).
bool asciiReadsAsItself() {
    switch (QTextCodec::codecForLocale()->mibEnum()) {
    case 3:   // US-ASCII
    case 4:   // ISO 8859-1
    case 106: // UTF-8
        return true;
    default:
        return false;
    }
}

bool isAscii(const char* begin, const char* end) {
    unsigned char bits = 0;
    for (; begin != end; ++begin)
        bits |= static_cast<unsigned char>(*begin);
    return bits < 0x80;
}

struct Progress {
    qint64 lines = 0; // read so far
    int skipped = 0;  // of those, with fewer than three fields or refused by the caller
};

// The lines of the file's bytes from the start, read straight from them and split as the text
// stream splits them: a line ends at an LF or at the end of the file, and loses one CR before
// it. Stops before the first line that holds a byte outside ASCII, which only the stream knows
// how to decode (a byte-order mark, the locale's encoding); returns whether it read them all.
template <typename Number, typename OnLine>
bool readPlainLines(const char* text, const char* end, OnLine& onLine, Progress& progress) {
    while (text != end) {
        const auto* lineFeed =
            static_cast<const char*>(std::memchr(text, '\n', size_t(end - text)));
        const char* lineEnd = lineFeed ? lineFeed : end;
        if (!isAscii(text, lineEnd))
            return false;
        const char* const next = lineFeed ? lineFeed + 1 : end;
        if (lineEnd != text && lineEnd[-1] == '\r')
            --lineEnd;

        Number numbers[fieldsUsed];
        int found = 0;
        for (const char* field = text; found < fieldsUsed; ++found) {
            const auto* comma =
                static_cast<const char*>(std::memchr(field, MeshFiles::separator, size_t(lineEnd - field)));
            numbers[found] = fromBytes<Number>(field, comma ? comma : lineEnd);
            if (!comma) {
                ++found;
                break;
            }
            field = comma + 1;
        }
        if (found < fieldsUsed || !onLine(numbers))
            ++progress.skipped;
        ++progress.lines;
        text = next;
    }
    return true;
}

// The lines of the file after the first `from`, through the toolkit's text stream and
// conversions; the stream reads the lines before them too, so that it decodes the rest as it
// would have anyway. On Qt 6 as well it decodes as Qt 5's stream does, by the byte-order mark or
// in the locale's encoding (qtcompat::LocaleTextStream), and converts indices as Qt 5 does
// (qtcompat::toInt). Returns the lines skipped.
template <typename Number, typename OnLine>
int readLines(QFile& file, qint64 from, OnLine& onLine) {
    qtcompat::LocaleTextStream stream(file);
    QString line;
    qtcompat::StringPart fields[fieldsUsed];
    int skipped = 0;
    for (qint64 read = 0; stream.readLineInto(&line); ++read) {
        if (read < from)
            continue;
        Number numbers[fieldsUsed]{};
        const int found = firstFields(line, fields);
        for (int i = 0; i < found; ++i)
            convertField(fields[i], numbers[i]);
        if (found < fieldsUsed || !onLine(numbers))
            ++skipped;
    }
    return skipped;
}

// Room in a list for as many records as the file could make, so that the list never grows: each
// move to a bigger buffer would copy it and touch fresh pages. A record's line holds at least two
// commas and a line end. Room left over is never written, so it costs address space only.
size_t mostRecords(qint64 bytes) {
    return size_t(bytes / 3) + 1;
}

// What one piece of a file read: its own records, in order, and how far it got. Pieces are
// read on different threads, so each keeps to a cache line of its own.
template <typename Record> struct alignas(64) PieceReading {
    RecordPool<Record> records;
    Progress progress;
    bool whole = true; // false: it stopped before a line with a byte outside ASCII
};

// Reads a record from every line of the file: makeRecord(numbers, pool) gets the first three
// fields, converted, and returns the record it added to pool, or nullptr to skip the line. The
// records go into pool and their addresses onto list, in file order; returns the number of lines
// that had fewer than three fields or that makeRecord refused, and were skipped.
// The file's bytes are read in place (a compiled-in file is mapped without a copy) as far as that
// gives what the toolkit would, in pieces on several threads (see PieceSplit), each piece into
// records of its own that are then taken over in file order; the lines from the first piece
// that stopped at a byte outside ASCII go through the toolkit, as they would in one piece.
template <typename Number, typename Record, typename MakeRecord>
int readRecords(QFile& file, const PieceSplit& split, RecordPool<Record>& pool,
                std::vector<Record*>& list, const MakeRecord& makeRecord) {
    if (!file.open(QIODevice::ReadOnly)) {
        qInfo("ERROR\n");
        return 0;
    }
    list.reserve(mostRecords(file.size()));
    const qint64 size = file.size();
    const uchar* bytes = size > 0 && asciiReadsAsItself() ? file.map(0, size) : nullptr;
    bool whole = false;
    Progress progress;
    if (bytes) {
        const auto* text = reinterpret_cast<const char*>(bytes);
        const std::vector<ByteRange> ranges = cutAtLineEnds(text, text + size, split.pieceBytes);
        std::vector<PieceReading<Record>> pieces(ranges.size());
        runOnThreads(ranges.size(), split.threads, [&](std::size_t i) {
            PieceReading<Record>& piece = pieces[i];
            piece.records.reserve(mostRecords(ranges[i].end - ranges[i].begin));
            auto onLine = [&](const Number(&numbers)[fieldsUsed]) {
                return makeRecord(numbers, piece.records) != nullptr;
            };
            piece.whole =
                readPlainLines<Number>(ranges[i].begin, ranges[i].end, onLine, piece.progress);
        });
        whole = true;
        for (PieceReading<Record>& piece : pieces) {
            piece.records.appendAddressesTo(list);
            pool.adopt(std::move(piece.records));
            progress.lines += piece.progress.lines;
            progress.skipped += piece.progress.skipped;
            if (!piece.whole) {
                whole = false;
                break; // the pieces after it are read again by the toolkit, and dropped
            }
        }
    }
    if (!whole) {
        auto onLine = [&](const Number(&numbers)[fieldsUsed]) {
            Record* const record = makeRecord(numbers, pool);
            if (record)
                list.push_back(record);
            return record != nullptr;
        };
        progress.skipped += readLines<Number>(file, progress.lines, onLine);
    }
    file.close();
    return progress.skipped;
}

void reportSkipped(const QString& path, int skipped, const char* why) {
    if (skipped > 0)
        qInfo("%s: skipped %d lines %s", qUtf8Printable(path), skipped, why);
}

} // namespace

Mesh::Mesh()
    : Mesh(builtInVertexPath, builtInIndexPath) {}

Mesh::Mesh(const QString& vertexPath, const QString& indexPath)
    : Mesh(vertexPath, indexPath, PieceSplit::forThisMachine()) {}

Mesh::Mesh(const QString& vertexPath, const QString& indexPath, const PieceSplit& split) {
    qInfo() << QDir::currentPath();
    readVertices(vertexPath, split);
    readFaces(indexPath, split);
}

void Mesh::readVertices(const QString& path, const PieceSplit& split) {
    QFile file(path);
    const int skipped =
        readRecords<double>(file, split, vertexRecords, vertices,
                            [](const double(&c)[fieldsUsed], RecordPool<Vertex>& records) {
                                return records.add({c[0], c[1], c[2]});
                            });
    reportSkipped(path, skipped, "with fewer than three fields");
}

void Mesh::readFaces(const QString& path, const PieceSplit& split) {
    QFile file(path);
    // Read on several threads at once, which only read the vertex list.
    const std::vector<Vertex*>& corners = vertices;
    const auto count = static_cast<long long>(corners.size());
    const int skipped = readRecords<int>(
        file, split, faceRecords, faces,
        [&corners, count](const int(&i)[fieldsUsed], RecordPool<Face>& records) -> Face* {
            // A field that does not convert reads as 0, like any other index.
            const auto inRange = [count](int index) { return index >= 0 && index < count; };
            if (!inRange(i[0]) || !inRange(i[1]) || !inRange(i[2]))
                return nullptr;
            return records.add({corners[i[0]], corners[i[1]], corners[i[2]]});
        });
    reportSkipped(path, skipped, "with fewer than three fields or a vertex index out of range");
}
