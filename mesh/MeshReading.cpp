#include "mesh/MeshReading.h"

#include "mesh/LineFields.h"
#include "mesh/MeshFiles.h"
#include "mesh/PlainNumber.h"
#include "mesh/QtCompat.h"

#include <QTextCodec>

#include <cstddef>
#include <cstring>
#include <system_error>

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

// A line in any form but the plainest, field by field, as the text stream splits it: it ends
// at an LF or at the end, losing one CR before it. Returns where the next line starts, or
// nullptr for a line with a byte outside ASCII, which only the stream knows how to decode (a
// byte-order mark, the locale's encoding).
template <typename Number>
const char* readLineByFields(const char* text, const char* end, Number (&numbers)[fieldsUsed],
                             int& found) {
    const auto* lineFeed = static_cast<const char*>(std::memchr(text, '\n', size_t(end - text)));
    const char* lineEnd = lineFeed ? lineFeed : end;
    if (!isAscii(text, lineEnd))
        return nullptr;
    const char* const next = lineFeed ? lineFeed + 1 : end;
    if (lineEnd != text && lineEnd[-1] == '\r')
        --lineEnd;
    found = 0;
    for (const char* field = text; found < fieldsUsed; ++found) {
        const auto* comma = static_cast<const char*>(
            std::memchr(field, MeshFiles::separator, size_t(lineEnd - field)));
        numbers[found] = fromBytes<Number>(field, comma ? comma : lineEnd);
        if (!comma) {
            ++found;
            break;
        }
        field = comma + 1;
    }
    return next;
}

// The lines of the bytes from the start, read straight from them: in one scan each where the
// line is in the plainest form, field by field otherwise. Stops before the first line that holds
// a byte outside ASCII; returns whether it read them all.
template <typename Number, typename OnLine>
bool readPlainLines(const char* text, const char* end, OnLine& onLine, ReadingProgress& progress) {
    while (text != end) {
        Number numbers[fieldsUsed];
        int found = fieldsUsed;
        const char* next = readPlainLine(text, end, numbers);
        if (!next) {
            next = readLineByFields(text, end, numbers, found);
            if (!next)
                return false;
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

// What one piece of a file read: its records, in order, and how far it got. A piece writes its
// records into a room of its own in the file's, sized for the most records its bytes can hold,
// and only where that room is missing into a pool of its own. Pieces are read on different
// threads, so each keeps to a cache line of its own.
template <typename Record> struct alignas(64) PieceReading {
    Record* first = nullptr;
    Record* next = nullptr;
    Record* roomEnd = nullptr;
    RecordPool<Record> elsewhere;
    ReadingProgress progress;
    bool whole = true; // false: it stopped before a line with a byte outside ASCII

    Record* add(const Record& record) {
        if (next == roomEnd)
            return elsewhere.add(record);
        *next = record;
        return next++;
    }
};

// The plain part of a file: makeRecord(numbers, piece) gets the first three fields of a line,
// converted, and returns the record it added to the piece, or nullptr to skip the line. The file
// is read in pieces on several threads, and their records are taken over in file order as the
// pieces are done; from the first piece that stopped at a byte outside ASCII on, the lines are
// left to the toolkit, as they would be in one piece. All pieces write into one room sized from
// the file, so that no thread allocates while the others fault in pages (the one lock of the
// program's address space would keep them waiting). A compiled-in file's pages go back to the
// system as its pieces are read.
template <typename Number, typename Record, typename MakeRecord>
void readPlainPart(FileReading<Record>& reading, const PieceSplit& split,
                   const MakeRecord& makeRecord) {
    reading.plainPartRead = true;
    if (!reading.opened) {
        reading.whole = true; // nothing to read
        return;
    }
    if (!reading.text)
        return;
    reading.list.reserve(mostRecords(reading.size));
    const char* const end = reading.text + reading.size;
    const std::vector<ByteRange> ranges = cutAtLineEnds(reading.text, end, split.pieceBytes);
    // A piece of n bytes holds at most n / 3 records, a line being two commas and an LF at the
    // least (the file's last line may lack the LF: that record goes elsewhere).
    Record* const room = reading.records.addRoom(std::size_t(reading.size / 3));
    // The built-in head is one piece, and small enough to keep.
    const bool giveBack = ranges.size() > 1 && inReadOnlyImage(reading.text, end);
    std::vector<PieceReading<Record>> pieces(ranges.size());
    reading.whole = true;
    runOnThreads(
        ranges.size(), split.threads,
        [&](std::size_t i) {
            PieceReading<Record>& piece = pieces[i];
            if (room) {
                piece.first = room + (ranges[i].begin - reading.text) / 3;
                piece.next = piece.first;
                piece.roomEnd = piece.first + (ranges[i].end - ranges[i].begin) / 3;
            }
            auto onLine = [&](const Number(&numbers)[fieldsUsed]) {
                return makeRecord(numbers, piece) != nullptr;
            };
            piece.whole =
                readPlainLines<Number>(ranges[i].begin, ranges[i].end, onLine, piece.progress);
            if (giveBack)
                giveBackPages(ranges[i].begin, ranges[i].end);
        },
        [&](std::size_t i) {
            // The pieces after one that stopped are read again by the toolkit, and dropped.
            if (!reading.whole)
                return;
            PieceReading<Record>& piece = pieces[i];
            for (Record* record = piece.first; record != piece.next; ++record)
                reading.list.push_back(record);
            piece.elsewhere.appendAddressesTo(reading.list);
            reading.records.adopt(std::move(piece.elsewhere));
            reading.progress.lines += piece.progress.lines;
            reading.progress.skipped += piece.progress.skipped;
            reading.whole = piece.whole;
        });
}

// The rest of a file after its plain part, on the toolkit's thread: the file closed, its log
// lines written.
template <typename Number, typename Record, typename MakeRecord>
void finishFile(FileReading<Record>& reading, const PieceSplit& split, bool plainAllowed,
                const MakeRecord& makeRecord, const char* whySkipped) {
    if (!reading.opened) {
        qInfo("ERROR\n");
        return;
    }
    if (!plainAllowed && reading.plainPartRead) {
        reading.records = RecordPool<Record>();
        reading.list.clear();
        reading.progress = ReadingProgress();
        reading.whole = false;
    } else if (plainAllowed && !reading.plainPartRead) {
        readPlainPart<Number>(reading, split, makeRecord);
    }
    if (!reading.whole) {
        auto onLine = [&](const Number(&numbers)[fieldsUsed]) {
            Record* const record = makeRecord(numbers, reading.records);
            if (record)
                reading.list.push_back(record);
            return record != nullptr;
        };
        reading.progress.skipped += readLines<Number>(reading.file, reading.progress.lines, onLine);
    }
    reading.file.close();
    if (reading.progress.skipped > 0)
        qInfo("%s: skipped %d lines %s", qUtf8Printable(reading.path), reading.progress.skipped,
              whySkipped);
}

// Into a piece's room or a pool.
constexpr auto makeVertex = [](const double (&c)[fieldsUsed], auto& records) -> Vertex* {
    return records.add({c[0], c[1], c[2]});
};

// Faces over the vertex list as read; read on several threads at once, which only read it.
auto faceMaker(const std::vector<Vertex*>& corners) {
    const auto count = static_cast<long long>(corners.size());
    return [&corners, count](const int(&i)[fieldsUsed], auto& records) -> Face* {
        // A field that does not convert reads as 0, like any other index.
        const auto inRange = [count](int index) { return index >= 0 && index < count; };
        if (!inRange(i[0]) || !inRange(i[1]) || !inRange(i[2]))
            return nullptr;
        return records.add({corners[i[0]], corners[i[1]], corners[i[2]]});
    };
}

} // namespace

template <typename Record>
FileReading<Record>::FileReading(const QString& filePath)
    : path(filePath)
    , file(filePath)
    , opened(file.open(QIODevice::ReadOnly)) {
    size = opened ? file.size() : 0;
    if (size > 0)
        text = reinterpret_cast<const char*>(file.map(0, size));
}

template struct FileReading<Vertex>;
template struct FileReading<Face>;

MeshReading::MeshReading(const QString& vertexPath, const QString& indexPath,
                         const PieceSplit& pieceSplit)
    : split(pieceSplit)
    , vertexFile(vertexPath)
    , indexFile(indexPath) {}

MeshReading::~MeshReading() {
    if (thread.joinable())
        thread.join();
}

void MeshReading::startOnThread() {
    try {
        thread = std::thread([this] { readPlainParts(); });
    } catch (const std::system_error&) {
        // finish() reads it all
    }
}

bool MeshReading::mayFinishLater() const {
    return vertexFile.opened && indexFile.opened && asciiReadsAsItself();
}

// The faces need every vertex, so they are read plainly here only after a whole vertex file.
void MeshReading::readPlainParts() {
    readPlainPart<double>(vertexFile, split, makeVertex);
    if (vertexFile.whole)
        readPlainPart<int>(indexFile, split, faceMaker(vertexFile.list));
}

void MeshReading::finish(std::vector<Vertex*>& vertices, RecordPool<Vertex>& vertexRecords,
                         std::vector<Face*>& faces, RecordPool<Face>& faceRecords) {
    if (thread.joinable())
        thread.join();
    const bool plainAllowed = asciiReadsAsItself();
    finishFile<double>(vertexFile, split, plainAllowed, makeVertex, "with fewer than three fields");
    finishFile<int>(indexFile, split, plainAllowed, faceMaker(vertexFile.list),
                    "with fewer than three fields or a vertex index out of range");
    vertices = std::move(vertexFile.list);
    vertexRecords.adopt(std::move(vertexFile.records));
    faces = std::move(indexFile.list);
    faceRecords.adopt(std::move(indexFile.records));
}
