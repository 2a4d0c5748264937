// libFuzzer target that holds the loader to the toolkit's reading of the same bytes. The input is
// fuzz_loader's (vertex file, NUL, index file); the files are loaded by Mesh, which reads plain
// lines straight from their bytes, and read again through the toolkit alone, as plainly as the
// loading sequence says: every line from the text stream (decoded as Qt 5 decodes, on either
// toolkit: mesh/QtCompat.h), split at every comma keeping empty parts,
// the first three parts through QString::toDouble or Qt 5's toInt(…, 10), 0 where they do not
// convert.
// Any difference fails: a bit of a coordinate (the sign of a zero, a NaN's bits), a corner, a
// count or a log line. The length of the input picks the locale's encoding, so that the plain
// reading meets each kind: UTF-8, Latin-1 (both read plainly) and ISO 8859-15 (left to the
// toolkit).
// The files are loaded twice: as the program loads them (one piece, for an input this small) and
// in pieces of 1 to 24 bytes on two to four threads, also picked by the length, so that the cuts
// fall everywhere: mid-line, between CR and LF, in runs of blank lines, past a byte outside
// ASCII.

#include "mesh/LinePieces.h"
#include "mesh/Mesh.h"
#include "mesh/QtCompat.h"
#include "tests/support/FuzzSupport.h"
#include "tests/support/MeshContents.h"

#include <QDir>
#include <QFile>
#include <QTextCodec>

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

namespace {

struct ToolkitReading {
    Coordinates vertices;
    Corners faces;
    QStringList log;
};

QStringList linesOf(const QString& path) {
    QFile file(path);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    qtcompat::LocaleTextStream stream(file);
    QString line;
    while (stream.readLineInto(&line))
        lines << line;
    return lines;
}

ToolkitReading readThroughToolkit(const QString& vertexPath, const QString& indexPath) {
    ToolkitReading reading;
    reading.log << '"' + QDir::currentPath() + '"';
    int skipped = 0;
    for (const QString& line : linesOf(vertexPath)) {
        const QStringList parts = line.split(',', Qt::KeepEmptyParts);
        if (parts.size() < 3) {
            ++skipped;
            continue;
        }
        std::vector<double> vertex;
        for (int i = 0; i < 3; ++i) {
            bool converted = false;
            const double value = qtcompat::toDouble(qtcompat::partOf(parts[i]), &converted);
            vertex.push_back(converted ? value : 0.0);
        }
        reading.vertices.push_back(vertex);
    }
    if (skipped > 0)
        reading.log << QString("%1: skipped %2 lines with fewer than three fields")
                           .arg(vertexPath)
                           .arg(skipped);
    skipped = 0;
    const auto count = int(reading.vertices.size());
    for (const QString& line : linesOf(indexPath)) {
        const QStringList parts = line.split(',', Qt::KeepEmptyParts);
        std::vector<int> face;
        for (int i = 0; i < 3 && i < parts.size(); ++i)
            face.push_back(qtcompat::toInt(qtcompat::partOf(parts[i])));
        if (face.size() < 3 ||
            std::any_of(face.begin(), face.end(), [count](int c) { return c < 0 || c >= count; })) {
            ++skipped;
            continue;
        }
        reading.faces.push_back(face);
    }
    if (skipped > 0)
        reading.log << QString("%1: skipped %2 lines with fewer than three fields or a vertex "
                               "index out of range")
                           .arg(indexPath)
                           .arg(skipped);
    return reading;
}

std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Says where the two readings part, before the check stops the run.
void describeDifference(const Coordinates& loaded, const Coordinates& expected) {
    std::fprintf(stderr, "vertices: %zu loaded, %zu through the toolkit\n", loaded.size(),
                 expected.size());
    for (size_t i = 0; i < loaded.size() && i < expected.size(); ++i) {
        for (size_t k = 0; k < 3; ++k) {
            if (bitsOf(loaded[i][k]) != bitsOf(expected[i][k])) {
                std::fprintf(stderr,
                             "vertex %zu, coordinate %zu: %.17g (%016" PRIx64
                             ") loaded, %.17g (%016" PRIx64 ") through the toolkit\n",
                             i, k, loaded[i][k], bitsOf(loaded[i][k]), expected[i][k],
                             bitsOf(expected[i][k]));
                return;
            }
        }
    }
}

QTextCodec* localeEncodingFor(size_t size) {
    static QTextCodec* const encodings[] = {QTextCodec::codecForName("UTF-8"),
                                            QTextCodec::codecForName("ISO-8859-1"),
                                            QTextCodec::codecForName("ISO-8859-15")};
    return encodings[size % 3];
}

// Loaded as split, checked against the toolkit's reading, bit for bit.
void checkLoad(const fuzz::MeshInput& input, const ToolkitReading& expected,
               const PieceSplit* split) {
    fuzz::resetLog();
    const auto mesh = split ? std::make_unique<Mesh>(input.vertexPath, input.indexPath, *split)
                            : std::make_unique<Mesh>(input.vertexPath, input.indexPath);
    const QStringList log = fuzz::infoTexts;
    const Coordinates loaded = coordinatesOf(*mesh);
    if (split && (!sameBits(loaded, expected.vertices) || cornersOf(*mesh) != expected.faces ||
                  log != expected.log))
        std::fprintf(stderr, "read in pieces of %zu bytes on %u threads\n", split->pieceBytes,
                     split->threads);

    if (!sameBits(loaded, expected.vertices))
        describeDifference(loaded, expected.vertices);
    fuzz::check(sameBits(loaded, expected.vertices), "vertices differ from the toolkit's");
    // cornersOf also finds corners that are not records of the vertex list (-1).
    fuzz::check(cornersOf(*mesh) == expected.faces, "faces differ from the toolkit's");
    if (log != expected.log)
        std::fprintf(stderr, "log:\n%s\nthrough the toolkit:\n%s\n", qPrintable(log.join('\n')),
                     qPrintable(expected.log.join('\n')));
    fuzz::check(log == expected.log, "log differs from the toolkit's");
    const std::unordered_set<const Vertex*> records(mesh->vertices.begin(), mesh->vertices.end());
    fuzz::check(records.size() == mesh->vertices.size(), "two list entries share a record");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    const fuzz::MeshInput input = fuzz::writeMeshInput(bytes, size);
    QTextCodec::setCodecForLocale(localeEncodingFor(size));
    const ToolkitReading expected = readThroughToolkit(input.vertexPath, input.indexPath);

    checkLoad(input, expected, nullptr);
    // Apart from the encoding's choice, size % 3.
    const PieceSplit small{1 + (size / 3) % 24, 2 + unsigned(size / 72) % 3};
    checkLoad(input, expected, &small);
    return 0;
}
