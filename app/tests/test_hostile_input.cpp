// Mesh files that no exporter writes: garbage, odd encodings and line ends, numbers that are not,
// indices that point nowhere. Each must load without reading outside the lists (the sanitizer
// build proves that), with memory in proportion to the input, and must then draw and turn.

#include "mesh/Mesh.h"
#include "mesh/Rotation.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MeshContents.h"
#include "tests/support/MeshFixture.h"
#include "tests/support/PeakMemory.h"
#include "view/ObjectView.h"

#include <QDir>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr int tenMegabytes = 10 * 1024 * 1024;

// Lines as a text stream sees them: every LF ends one, and a last line may lack it.
size_t linesIn(const QByteArray& bytes) {
    return size_t(bytes.count('\n')) + (bytes.isEmpty() || bytes.endsWith('\n') ? 0 : 1);
}

// All the bytes of a literal, NULs included.
template <size_t size> QByteArray literal(const char (&text)[size]) {
    return QByteArray(text, int(size - 1));
}

QByteArray repeated(const QByteArray& piece, int times) {
    QByteArray bytes;
    bytes.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        bytes += piece;
    return bytes;
}

// Bytes from 0x80 to 0xFF: never a digit, a comma or a line end in any decoding the stream
// picks for them, so whatever they spell reads as 0.
QByteArray highBytes(std::mt19937& random, int count) {
    std::uniform_int_distribution<int> byte(0x80, 0xff);
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += char(byte(random));
    return bytes;
}

// Any byte but a comma, after a plain first byte so that no byte-order mark is seen.
QByteArray garbageWithoutCommas(std::mt19937& random, int count) {
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray bytes("x");
    while (bytes.size() < count) {
        const char c = char(byte(random));
        if (c != ',')
            bytes += c;
    }
    return bytes;
}

bool allFinite(const std::vector<double>& point) {
    return std::all_of(point.begin(), point.end(), [](double c) { return std::isfinite(c); });
}

double length(const std::vector<double>& point) {
    return std::sqrt(point[0] * point[0] + point[1] * point[1] + point[2] * point[2]);
}

// What is wrong with a frame of points drawn at the zoom of 1, or nothing: each vertex well
// inside the view has a red pixel at its spot, and every red pixel lies at the spot of a
// vertex in the view or at its edge, so a frame of a mesh with no vertex in view has none.
QString pointsMismatch(const QImage& frame, const Coordinates& vertices) {
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    const auto isRed = [&image](const QPoint& pixel) {
        return image.rect().contains(pixel) &&
               (image.pixel(pixel) & RGB_MASK) == (qRgb(255, 0, 0) & RGB_MASK);
    };
    const auto near = [](const QPoint& a, const QPoint& b) {
        return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1;
    };
    const QRectF area(image.rect());
    std::vector<QPoint> spots; // of the vertices that may show
    for (const std::vector<double>& v : vertices) {
        // The view's square from -0.5 to 0.5 fills the frame, model y up.
        const QPointF spot((v[0] + 0.5) * image.width(), (0.5 - v[1]) * image.height());
        if (!std::isfinite(spot.x()) || !std::isfinite(spot.y()) ||
            !area.adjusted(-1, -1, 1, 1).contains(spot))
            continue;
        const QPoint pixel(int(std::floor(spot.x())), int(std::floor(spot.y())));
        spots.push_back(pixel);
        if (!area.adjusted(1, 1, -1, -1).contains(spot))
            continue;
        bool drawn = false;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx)
                drawn = drawn || isRed(pixel + QPoint(dx, dy));
        }
        if (!drawn)
            return QString("no red pixel at %1,%2").arg(pixel.x()).arg(pixel.y());
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QPoint pixel(x, y);
            if (isRed(pixel) && std::none_of(spots.begin(), spots.end(),
                                             [&](const QPoint& spot) { return near(spot, pixel); }))
                return QString("a red pixel at %1,%2, where no vertex is").arg(x).arg(y);
        }
    }
    return {};
}

QByteArray utf16le(const QString& text) {
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xff);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

} // namespace

class HostileInputTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        view.resize(200, 200);
        view.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&view), "the view was not shown within 5 s");
    }

    void loadsWithoutHarm_data() {
        QTest::addColumn<QByteArray>("vertexText");
        QTest::addColumn<QByteArray>("indexText");
        QTest::addColumn<Coordinates>("vertices");
        QTest::addColumn<Corners>("faces");
        QTest::addColumn<int>("vertexLinesSkipped");
        QTest::addColumn<int>("indexLinesSkipped");

        std::mt19937 random(8);
        const std::vector<double> origin{0, 0, 0};
        const Coordinates threeVertices{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        const QByteArray threeVertexLines = "1,2,3\n4,5,6\n7,8,9\n";

        // Every line is skipped and counted; nothing is made of them.
        const QByteArray noCommas = garbageWithoutCommas(random, 64 * 1024);
        QTest::newRow("binary garbage without commas")
            << noCommas << noCommas << Coordinates{} << Corners{} << int(linesIn(noCommas))
            << int(linesIn(noCommas));

        // Three fields of garbage a line: each line is a record of zeros.
        QByteArray garbageFields("\x80"); // no byte-order mark, whatever follows
        for (int i = 0; i < 1000; ++i) {
            garbageFields += highBytes(random, 1 + i % 20) + ',' + highBytes(random, 7) + ',' +
                             highBytes(random, 1 + i % 3) + (i % 2 ? "\n" : "\r\n");
        }
        QTest::newRow("binary garbage in three fields")
            << garbageFields << garbageFields << Coordinates(1000, origin)
            << Corners(1000, {0, 0, 0}) << 0 << 0;

        // A NUL is a character like any other: a field holding one does not convert.
        QTest::newRow("NUL bytes")
            << literal("1,2\0,3\n\0\0\0\n4,5,6\n\0,\0,\0\n") << literal("0,1\0,2\n\0\n2,\0,1\n")
            << Coordinates{{1, 0, 3}, {4, 5, 6}, {0, 0, 0}} << Corners{{0, 0, 2}, {2, 0, 1}} << 1
            << 1;

        // One line of 10 MB: one record, the third field a number too large for a double,
        // which does not convert.
        QTest::newRow("10 MB line without a line end, a huge number")
            << "0.5,0.25," + QByteArray(tenMegabytes, '7') << "0,0," + QByteArray(tenMegabytes, '0')
            << Coordinates{{0.5, 0.25, 0}} << Corners{{0, 0, 0}} << 0 << 0;
        QTest::newRow("10 MB line without a line end, many fields")
            << "0.5,0.25,0.125" + repeated(",9", tenMegabytes / 2)
            << "0,0,0" + repeated(",1", tenMegabytes / 2) << Coordinates{{0.5, 0.25, 0.125}}
            << Corners{{0, 0, 0}} << 0 << 0;
        QTest::newRow("10 MB of commas")
            << QByteArray(tenMegabytes, ',') << QByteArray(tenMegabytes, ',') << Coordinates{origin}
            << Corners{{0, 0, 0}} << 0 << 0;

        // A lone CR ends no line: the file is one line, whose third field runs into the next.
        QTest::newRow("CR-only line ends")
            << QByteArray("1,2,3\r4,5,6\r7,8,9\r") << QByteArray("0,0,0\r0,0,0\r")
            << Coordinates{{1, 2, 0}} << Corners{{0, 0, 0}} << 0 << 0;
        // A CR left before the LF is white space at the end of the field.
        QTest::newRow("CR CR LF line ends")
            << QByteArray("1,2,3\r\r\n4,5,6\r\r\n") << QByteArray("0,1,1\r\r\n")
            << Coordinates{{1, 2, 3}, {4, 5, 6}} << Corners{{0, 1, 1}} << 0 << 0;

        // A byte-order mark at the start picks the encoding and is dropped; anywhere else it
        // is a character that spoils its field.
        QTest::newRow("UTF-8 byte-order mark")
            << QByteArray("\xef\xbb\xbf"
                          "1,2,3\n\xef\xbb\xbf"
                          "4,5,6\n7,8,9\n")
            << QByteArray("\xef\xbb\xbf"
                          "0,1,2\r\n")
            << Coordinates{{1, 2, 3}, {0, 5, 6}, {7, 8, 9}} << Corners{{0, 1, 2}} << 0 << 0;
        QTest::newRow("UTF-16 byte-order mark")
            << utf16le("1,2,3\n4,5,6\n7,8,9\n") << utf16le("2,1,0\r\n") << threeVertices
            << Corners{{2, 1, 0}} << 0 << 0;

        // Outside 0..2 the line is skipped; too large for an int is 0; base 10 only.
        QTest::newRow("negative, huge and out-of-range indices")
            << threeVertexLines
            << QByteArray("-1,0,1\n0,1,3\n2147483647,0,0\n-2147483648,0,0\n"
                          "2147483648,1,2\n99999999999999999999,1,2\n+1,-0,2\n 1, 2 ,2\n"
                          "0x1,1e0,1.0\n")
            << threeVertices << Corners{{0, 1, 2}, {0, 1, 2}, {1, 0, 2}, {1, 2, 2}, {0, 0, 0}} << 0
            << 4;

        // The number conversion reads "nan" and "inf" in any case; a number beyond a double's
        // range does not convert and gives 0, like signed "nan" and other words.
        QTest::newRow("nan and inf fields")
            << QByteArray("nan,inf,-inf\nNaN,INF,+inf\n1e999,-1e999,1e-999\n-nan,+nan,infinity\n")
            << QByteArray("nan,inf,1\n")
            << Coordinates{{notANumber, infinity, -infinity},
                           {notANumber, infinity, infinity},
                           origin,
                           origin}
            << Corners{{0, 0, 1}} << 0 << 0;

        // With no vertices every index is out of range.
        QTest::newRow("empty vertex file, full index file")
            << QByteArray() << repeated("0,1,2\r\n", 100) << Coordinates{} << Corners{} << 0 << 100;
        QTest::newRow("vertex file with no faces")
            << threeVertexLines << QByteArray() << threeVertices << Corners{} << 0 << 0;

        QTest::newRow("only commas")
            << QByteArray(",,,,,\n,,\n,\n,,,\n") << QByteArray(",,,\n,\n,,\n")
            << Coordinates{origin, origin, origin} << Corners{{0, 0, 0}, {0, 0, 0}} << 1 << 1;

        // Skipped lines cost nothing to keep.
        QTest::newRow("a million empty lines")
            << QByteArray(1000000, '\n') << QByteArray(1000000, '\n') << Coordinates{} << Corners{}
            << 1000000 << 1000000;
    }

    void loadsWithoutHarm() {
        QFETCH(QByteArray, vertexText);
        QFETCH(QByteArray, indexText);
        QFETCH(Coordinates, vertices);
        QFETCH(Corners, faces);
        QFETCH(int, vertexLinesSkipped);
        QFETCH(int, indexLinesSkipped);

        const MeshFixture fixture(vertexText, indexText);
        LogCapture log;
        const PeakMemory memory;
        QVERIFY(memory.measurable());
        std::unique_ptr<Mesh> mesh = fixture.load();
        const long grownKilobytes = memory.grownKilobytes();

        QVERIFY(sameBits(coordinatesOf(*mesh), vertices));
        QCOMPARE(cornersOf(*mesh), faces);

        QStringList expectedLog{'"' + QDir::currentPath() + '"'};
        if (vertexLinesSkipped > 0)
            expectedLog << QString("%1: skipped %2 lines with fewer than three fields")
                               .arg(fixture.vertexPath())
                               .arg(vertexLinesSkipped);
        if (indexLinesSkipped > 0)
            expectedLog << QString("%1: skipped %2 lines with fewer than three fields or a "
                                   "vertex index out of range")
                               .arg(fixture.indexPath())
                               .arg(indexLinesSkipped);
        QCOMPARE(log.infoTexts(), expectedLog);

        // Memory in proportion to the input: a record at most per line, and the peak grows by
        // no more than a few copies of the text, held as characters while a line is read.
        QVERIFY(mesh->vertices.size() <= linesIn(vertexText));
        QVERIFY(mesh->faces.size() <= linesIn(indexText));
        const long inputKilobytes = (vertexText.size() + indexText.size()) / 1024;
        QVERIFY2(grownKilobytes <= PeakMemory::allowedPerInputByte() * inputKilobytes + 16 * 1024,
                 qPrintable(QString("peak grew by %1 KiB for %2 KiB of input")
                                .arg(grownKilobytes)
                                .arg(inputKilobytes)));

        // What was loaded draws both ways.
        view.model = std::move(mesh);
        for (const bool wireframe : {false, true}) {
            view.wireframe = wireframe;
            QVERIFY(!view.grabFramebuffer().isNull());
        }

        // It turns about every axis: what was finite stays finite, at the same distance from
        // the centre, and the points are drawn where the turns put them.
        const Coordinates before = coordinatesOf(*view.model);
        rotateVertices(view.model->vertices, Axis::X, 0, 90);
        rotateVertices(view.model->vertices, Axis::Y, 0, 270);
        rotateVertices(view.model->vertices, Axis::Z, 0, 45);
        const Coordinates after = coordinatesOf(*view.model);
        for (size_t i = 0; i < before.size(); ++i) {
            if (!allFinite(before[i]))
                continue;
            QVERIFY2(allFinite(after[i]), qPrintable(QString("vertex %1").arg(i)));
            QVERIFY(std::abs(length(after[i]) - length(before[i])) <= 1e-12 * length(before[i]));
        }
        view.wireframe = false;
        const QString mismatch = pointsMismatch(view.grabFramebuffer(), after);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

private:
    ObjectView view;
};

QTEST_MAIN(HostileInputTest)
#include "test_hostile_input.moc"
