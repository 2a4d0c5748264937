#include "mesh/Mesh.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStringRef>
#include <QTextStream>

const QString Mesh::builtInVertexPath = QStringLiteral(":data/data/face-vertices.txt");
const QString Mesh::builtInIndexPath = QStringLiteral(":data/data/face-index.txt");

namespace {

constexpr int fieldsUsed = 3;

// Splits at every comma, keeping empty parts, and returns how many of the first three
// fields the line has. Later fields are not looked at. One pass over the characters: a
// search and a bounds-checked sub-string per field cost more than the scan itself.
int firstFields(const QString& line, QStringRef (&fields)[fieldsUsed]) {
    const QChar* const text = line.constData();
    const int length = line.size();
    int found = 0;
    int start = 0;
    for (int i = 0; found < fieldsUsed; ++i) {
        if (i == length || text[i] == QLatin1Char(',')) {
            fields[found++] = QStringRef(&line, start, i - start);
            if (i == length)
                break;
            start = i + 1;
        }
    }
    return found;
}

// Calls onLine with the first three fields of every line of the file; returns the number
// of lines that had fewer than three fields and were skipped.
template <typename OnLine> int forEachLine(QFile& file, OnLine onLine) {
    if (!file.open(QIODevice::ReadOnly)) {
        qInfo("ERROR\n");
        return 0;
    }
    QTextStream stream(&file);
    QString line;
    QStringRef fields[fieldsUsed];
    int skipped = 0;
    while (stream.readLineInto(&line)) {
        if (firstFields(line, fields) < fieldsUsed || !onLine(fields))
            ++skipped;
    }
    file.close();
    return skipped;
}

// The toolkit's conversion, locale-independent; a field that does not convert reads as 0.0.
// Checked, because for a number out of a double's range it reports failure but returns an
// infinity.
double coordinate(const QStringRef& field) {
    bool converted = false;
    const double value = field.toDouble(&converted);
    return converted ? value : 0.0;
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
    const int skipped = forEachLine(file, [this](const QStringRef(&f)[fieldsUsed]) {
        vertices.push_back(
            vertexRecords.add({coordinate(f[0]), coordinate(f[1]), coordinate(f[2])}));
        return true;
    });
    reportSkipped(path, skipped, "with fewer than three fields");
}

void Mesh::readFaces(const QString& path) {
    QFile file(path);
    faces.reserve(mostRecords(file));
    const auto count = static_cast<long long>(vertices.size());
    const int skipped = forEachLine(file, [this, count](const QStringRef(&f)[fieldsUsed]) {
        // A field that does not convert reads as 0, like any other index.
        const int a = f[0].toInt(nullptr, 10);
        const int b = f[1].toInt(nullptr, 10);
        const int c = f[2].toInt(nullptr, 10);
        const auto inRange = [count](int i) { return i >= 0 && i < count; };
        if (!inRange(a) || !inRange(b) || !inRange(c))
            return false;
        faces.push_back(faceRecords.add({vertices[a], vertices[b], vertices[c]}));
        return true;
    });
    reportSkipped(path, skipped, "with fewer than three fields or a vertex index out of range");
}
