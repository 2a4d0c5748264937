/*
 * Checks how Mesh turns the bytes of a vertex file and an index file into vertices and faces, and
 * what it logs on the way. Tests write their text through meshFrom or MeshFixture, load it, and
 * compare the result with plain lists of coordinates or corners. A LogCapture is created before
 * each load, so that the loader's messages can be compared too. Where several inputs share one
 * check, a _data function supplies the rows and Qt Test runs the function of the same name once
 * per row.
 */
#include "mesh/Mesh.h"
#include "support/LogCapture.h"
#include "support/MeshContents.h"
#include "support/MeshFixture.h"

#include <QDir>
#include <QLocale>
#include <QTest>

#include <vector>

namespace {

QString quotedWorkingDirectory() {
    return '"' + QDir::currentPath() + '"';
}

// Valid indices into this list run from 0 to 4, so 5 is the first one out of range.
const QByteArray fiveVertices = "0,0,0\n1,0,0\n2,0,0\n3,0,0\n4,0,0\n";

} // namespace

class MeshLoaderTest : public QObject {
    Q_OBJECT

private slots:
    void readsVertexLines_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Coordinates>("expected");

        const Coordinates two = {{1, 2, 3}, {-4.5, 0.25, 6}};
        QTest::newRow("LF") << QByteArray("1,2,3\n-4.5,0.25,6\n") << two;
        QTest::newRow("CR LF") << QByteArray("1,2,3\r\n-4.5,0.25,6\r\n") << two;
        QTest::newRow("no line end at the end") << QByteArray("1,2,3\n-4.5,0.25,6") << two;
        QTest::newRow("fields after the third") << QByteArray("1,2,3,9,9\n-4.5,0.25,6,x\n") << two;
        QTest::newRow("not a number") << QByteArray("a,0.5,1\n") << Coordinates{{0, 0.5, 1}};
        // Both lines have three fields, if empty ones, so they are kept and each empty field reads
        // as 0.
        QTest::newRow("empty fields")
            << QByteArray(",2,\n,,\n") << Coordinates{{0, 2, 0}, {0, 0, 0}};
        QTest::newRow("exponent form")
            << QByteArray("-0.0653014,0.358921,4.24736e-05\n1E2,-2e+1,3.5E-1\n")
            << Coordinates{{-0.0653014, 0.358921, 0.0000424736}, {100, -20, 0.35}};
        // The blank line and the lines with two fields and one field add no vertex, so the last
        // line becomes vertex 1, not 4.
        QTest::newRow("short and blank lines skipped")
            << QByteArray("1,2,3\n\n7,8\n9\n-4.5,0.25,6\n") << two;
        QTest::newRow("empty file") << QByteArray() << Coordinates{};
    }

    void readsVertexLines() {
        QFETCH(QByteArray, text);
        QFETCH(Coordinates, expected);
        LogCapture log;
        QCOMPARE(coordinatesOf(*meshFrom(text)), expected);
    }

    void readsNumbersWhateverTheLocale() {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        LogCapture log;
        const auto mesh = meshFrom("1.5,2.5,1e3\n", "0,0,0\n");
        // The default is put back before the comparison, because a failing QCOMPARE returns at
        // once and would leave the German locale, with its decimal comma, to the tests that
        // follow.
        QLocale::setDefault(previous);
        QCOMPARE(coordinatesOf(*mesh), (Coordinates{{1.5, 2.5, 1000}}));
    }

    void readsIndexLines_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Corners>("expected");

        const Corners two = {{0, 1, 2}, {4, 3, 0}};
        QTest::newRow("CR LF") << QByteArray("0,1,2\r\n4,3,0\r\n") << two;
        QTest::newRow("LF") << QByteArray("0,1,2\n4,3,0\n") << two;
        QTest::newRow("no line end at the end") << QByteArray("0,1,2\r\n4,3,0") << two;
        QTest::newRow("fields after the third") << QByteArray("1,2,3,4\n") << Corners{{1, 2, 3}};
        QTest::newRow("empty field is 0") << QByteArray("1,,2\n") << Corners{{1, 0, 2}};
        // A fraction is not cut down to a whole number: 2.5 fails to convert to an integer and
        // reads as 0, not 2.
        QTest::newRow("not a number is 0") << QByteArray("x,1,2.5\n") << Corners{{0, 1, 0}};
        QTest::newRow("last vertex") << QByteArray("4,4,4\n") << Corners{{4, 4, 4}};
    }

    void readsIndexLines() {
        QFETCH(QByteArray, text);
        QFETCH(Corners, expected);
        LogCapture log;
        const auto mesh = meshFrom(fiveVertices, text);
        QCOMPARE(cornersOf(*mesh), expected);
        // The rows of this test hold only usable lines, so no message about skipped lines may
        // follow the directory.
        QCOMPARE(log.infoTexts(), QStringList{quotedWorkingDirectory()});
    }

    // Lines that would read outside the vertex list are skipped, with one line in the log.
    void skipsFacesOutsideTheVertexList() {
        LogCapture log;
        const auto fixture = MeshFixture(fiveVertices, "0,1,2\n0,1,5\n-1,0,1\n2147483648,0,1\n"
                                                       "1,2\n\n99999999999,1,2\n4,3,0\n");
        const auto mesh = fixture.load();
        // 2147483648 does not fit an int and reads as 0, like any field that does not convert.
        QCOMPARE(cornersOf(*mesh), (Corners{{0, 1, 2}, {0, 0, 1}, {0, 1, 2}, {4, 3, 0}}));
        // The four skipped are 0,1,5 and -1,0,1 for their range, and 1,2 and the blank line for
        // their length. The lines with too large a number stay, because their 0 is a valid index.
        QCOMPARE(log.infoTexts(),
                 (QStringList{quotedWorkingDirectory(),
                              fixture.indexPath() + ": skipped 4 lines with fewer than three "
                                                    "fields or a vertex index out of range"}));
    }

    void logsTheWorkingDirectoryFirst() {
        LogCapture log;
        meshFrom("1,2,3\n", "0,0,0\n");
        QCOMPARE(log.infoTexts(), QStringList{quotedWorkingDirectory()});
        QCOMPARE(log.lines.size(), size_t(1));
    }

    void missingFilesLogErrorAndLoadingGoesOn_data() {
        QTest::addColumn<bool>("vertexFileThere");
        QTest::addColumn<bool>("indexFileThere");
        QTest::addColumn<QStringList>("afterDirectory");
        QTest::addColumn<int>("vertexCount");
        QTest::addColumn<int>("faceCount");

        // Without vertices every face line points outside the list.
        QTest::newRow("vertex file") << false << true
                                     << QStringList{"ERROR\n", "skipped 1 lines with fewer than "
                                                               "three fields or a vertex index "
                                                               "out of range"}
                                     << 0 << 0;
        // The vertices still load, and with no index lines to read there is nothing to report as
        // skipped.
        QTest::newRow("index file") << true << false << QStringList{"ERROR\n"} << 5 << 0;
        QTest::newRow("both") << false << false << QStringList{"ERROR\n", "ERROR\n"} << 0 << 0;
    }

    void missingFilesLogErrorAndLoadingGoesOn() {
        QFETCH(bool, vertexFileThere);
        QFETCH(bool, indexFileThere);
        QFETCH(QStringList, afterDirectory);
        QFETCH(int, vertexCount);
        QFETCH(int, faceCount);

        const MeshFixture fixture(fiveVertices, "0,1,2\r\n");
        const QString missing = fixture.vertexPath() + ".missing";
        LogCapture log;
        const Mesh mesh(vertexFileThere ? fixture.vertexPath() : missing,
                        indexFileThere ? fixture.indexPath() : missing);
        QCOMPARE(int(mesh.vertices.size()), vertexCount);
        QCOMPARE(int(mesh.faces.size()), faceCount);

        QStringList texts = log.infoTexts();
        QCOMPARE(texts.takeFirst(), quotedWorkingDirectory());
        // An equal count makes afterDirectory[i] in the loop valid for each i.
        QCOMPARE(texts.size(), afterDirectory.size());
        // Only the endings are compared, because a line about skipped faces starts with the path
        // of the index file.
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY2(texts[i].endsWith(afterDirectory[i]), qPrintable(texts[i]));
    }
};

QTEST_GUILESS_MAIN(MeshLoaderTest)
#include "test_mesh_loader.moc"
