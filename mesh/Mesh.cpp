#include "mesh/Mesh.h"

#include "mesh/LineFields.h"
#include "mesh/PlainNumber.h"
#include "mesh/QtCompat.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTextCodec>

#include <cstring>

const QString Mesh::builtInVertexPath = QStringLiteral(":data/data/face-vertices.txt");
const QString Mesh::builtInIndexPath = QStringLiteral(":data/data/face-index.txt");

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
                static_cast<const char*>(std::memchr(field, ',', size_t(lineEnd - field)));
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

// Calls onLine with the first three fields of every line of the file, converted; returns the
// number of lines that had fewer than three fields or that onLine refused, and were skipped.
// The file's bytes are read in place (a compiled-in file is mapped without a copy) as far as
// that gives what the toolkit would; the rest goes through the toolkit.
template <typename Number, typename OnLine> int forEachLine(QFile& file, OnLine onLine) {
    if (!file.open(QIODevice::ReadOnly)) {
        qInfo("ERROR\n");
        return 0;
    }
    Progress progress;
    const qint64 size = file.size();
    const uchar* bytes = size > 0 && asciiReadsAsItself() ? file.map(0, size) : nullptr;
    const auto* text = reinterpret_cast<const char*>(bytes);
    if (!bytes || !readPlainLines<Number>(text, text + size, onLine, progress))
        progress.skipped += readLines<Number>(file, progress.lines, onLine);
    file.close();
    return progress.skipped;
}

// Room in a list for as many records as the file could make, so that the list never grows: each
// move to a bigger buffer would copy it and touch fresh pages. A record's line holds at least two
// commas and a line end. Room left over is never written, so it costs address space only.
size_t mostRecords(const QFile& file) {
    return size_t(file.size() / 3) + 1;
}

void reportSkipped(const QString& path, int skipped, const char* why) {
    if (skipped > 0)
        qInfo("%s: skipped %d lines %s", qUtf8Printable(path), skipped, why);
}

} // namespace

Mesh::Mesh()
    : Mesh(builtInVertexPath, builtInIndexPath) {}

Mesh::Mesh(const QString& vertexPath, const QString& indexPath) {
    qInfo() << QDir::currentPath();
    readVertices(vertexPath);
    readFaces(indexPath);
}

void Mesh::readVertices(const QString& path) {
    QFile file(path);
    vertices.reserve(mostRecords(file));
    const int skipped = forEachLine<double>(file, [this](const double(&c)[fieldsUsed]) {
        vertices.push_back(vertexRecords.add({c[0], c[1], c[2]}));
        return true;
    });
    reportSkipped(path, skipped, "with fewer than three fields");
}

void Mesh::readFaces(const QString& path) {
    QFile file(path);
    faces.reserve(mostRecords(file));
    const auto count = static_cast<long long>(vertices.size());
    const int skipped = forEachLine<int>(file, [this, count](const int(&i)[fieldsUsed]) {
        // A field that does not convert reads as 0, like any other index.
        const auto inRange = [count](int index) { return index >= 0 && index < count; };
        if (!inRange(i[0]) || !inRange(i[1]) || !inRange(i[2]))
            return false;
        faces.push_back(faceRecords.add({vertices[i[0]], vertices[i[1]], vertices[i[2]]}));
        return true;
    });
    reportSkipped(path, skipped, "with fewer than three fields or a vertex index out of range");
}
