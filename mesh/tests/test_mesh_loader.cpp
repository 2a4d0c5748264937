#include "mesh/LinePieces.h"
#include "mesh/Mesh.h"
#include "mesh/QtCompat.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MeshContents.h"
#include "tests/support/MeshFixture.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTest>
#include <QTextCodec>

#include <atomic>
#include <limits>
#include <map>
#include <thread>
#include <vector>

namespace {

QString quotedWorkingDirectory() {
    return '"' + QDir::currentPath() + '"';
}

const QByteArray fiveVertices = "0,0,0\n1,0,0\n2,0,0\n3,0,0\n4,0,0\n";

const QString loaderCorpus = QStringLiteral("fuzz/corpus/loader");

// Signs, leading zeros, the ends of a double's range, subnormals, 17 digits and more, "inf" and
// "nan" in their spellings, white space, forms only one of the two conversions takes, digits and
// spaces outside ASCII, and fields that are no number at all; split at '|'.
const QByteArrayList fieldsOfEveryForm =
    QByteArray("0|-0|+0|-0.0|-0e-400|1|-1|+1|007|-007.50|0.5|.5|-.5|1.|1.e5|1e5|1E5|1e+5|1e-5|"
               "1e0005|1e|1e+|e5|-|"
               "1.7976931348623157e308|1.7976931348623158e308|1.7976931348623159e308|1e308|1e309|"
               "-1e309|2.2250738585072014e-308|4.9406564584124654e-324|3e-324|"
               "2.4703282292062328e-324|2.4703282292062327e-324|1e-400|-1e-400|"
               "0e99999999999999999999|0.10000000000000001|9007199254740993|"
               "123456789012345678901234567890123456789|"
               "1.00000000000000011102230246251565404236316680908203125|"
               "1.00000000000000011102230246251565404236316680908203126|"
               "2147483647|2147483648|-2147483648|-2147483649|999999999|1000000000|-999999999|"
               "inf|-inf|+inf|INF|infinity|nan|NaN|-nan|0x1|0x1p3|1_0|"
               " 1|1 |\t1|1\r|1 2||\xc2\xa0\x31|1\xe2\x80\x83|\xd9\xa1|\xef\xbc\x91|\x01|a")
        .split('|');

QByteArrayList piecesOf(const QByteArray& text, std::size_t pieceBytes) {
    QByteArrayList pieces;
    for (const ByteRange& piece :
         cutAtLineEnds(text.constData(), text.constData() + text.size(), pieceBytes))
        pieces << QByteArray(piece.begin, int(piece.end - piece.begin));
    return pieces;
}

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
        QTest::newRow("empty fields")
            << QByteArray(",2,\n,,\n") << Coordinates{{0, 2, 0}, {0, 0, 0}};
        QTest::newRow("exponent form")
            << QByteArray("-0.0653014,0.358921,4.24736e-05\n1E2,-2e+1,3.5E-1\n")
            << Coordinates{{-0.0653014, 0.358921, 0.0000424736}, {100, -20, 0.35}};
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
        QTest::newRow("not a number is 0") << QByteArray("x,1,2.5\n") << Corners{{0, 1, 0}};
        QTest::newRow("last vertex") << QByteArray("4,4,4\n") << Corners{{4, 4, 4}};
    }

    void readsIndexLines() {
        QFETCH(QByteArray, text);
        QFETCH(Corners, expected);
        LogCapture log;
        const auto mesh = meshFrom(fiveVertices, text);
        QCOMPARE(cornersOf(*mesh), expected);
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
        QCOMPARE(log.infoTexts(),
                 (QStringList{quotedWorkingDirectory(),
                              fixture.indexPath() + ": skipped 4 lines with fewer than three "
                                                    "fields or a vertex index out of range"}));
    }

    // Each field reads as the toolkit's conversion reads it, to the bit, whether the loader reads
    // it from the bytes itself (the plain forms) or leaves it to the toolkit.
    void readsFieldsAsTheToolkitConverts_data() {
        QTest::addColumn<QByteArray>("field");
        for (const QByteArray& field : fieldsOfEveryForm)
            QTest::newRow(field.constData()) << field;
    }

    void readsFieldsAsTheToolkitConverts() {
        QFETCH(QByteArray, field);
        const QString text = QTextCodec::codecForLocale()->toUnicode(field);
        bool converted = false;
        const double coordinate = qtcompat::toDouble(qtcompat::partOf(text), &converted);
        const int index = qtcompat::toInt(qtcompat::partOf(text));

        LogCapture log;
        const auto mesh = meshFrom(field + ",0.5," + field + "\n" + fiveVertices,
                                   field + ",1,2\n" + field + ",3," + field + "\r\n");
        const Coordinates vertices = coordinatesOf(*mesh);
        QCOMPARE(int(vertices.size()), 6);
        const double expected = converted ? coordinate : 0.0;
        QVERIFY(sameBits({vertices[0]}, {{expected, 0.5, expected}}));
        const Corners expectedFaces =
            index >= 0 && index < 6 ? Corners{{index, 1, 2}, {index, 3, index}} : Corners{};
        QCOMPARE(cornersOf(*mesh), expectedFaces);
    }

    // Indices read as Qt 5's toInt reads them, on either toolkit: Qt 6.4's own skips only ASCII
    // white space and stops at a NUL.
    void readsIndicesAsQt5Does_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<int>("index");
        const auto row = [](const char* name, const QByteArray& field, int index) {
            QTest::newRow(name) << field << index;
        };
        row("no-break space before",
            "\xc2\xa0"
            "3",
            3);
        row("em space after", "4\xe2\x80\x83", 4);
        row("thin spaces around",
            "\xe2\x80\x89"
            "2\xe2\x80\x89",
            2);
        row("ASCII spaces around", " 1\t", 1);
        row("NUL after", QByteArray("4\0", 2), 0);
        row("NUL between digits",
            QByteArray("1\0"
                       "2",
                       3),
            0);
    }

    void readsIndicesAsQt5Does() {
        QFETCH(QByteArray, field);
        QFETCH(int, index);
        LogCapture log;
        const auto mesh = meshFrom(fiveVertices, field + ",1,2\n");
        QCOMPARE(cornersOf(*mesh), (Corners{{index, 1, 2}}));
    }

    // A file without a byte-order mark is decoded in the locale's encoding, whichever toolkit
    // reads it: byte A0 is a no-break space in Latin-1, white space around a number, but no
    // character at all in UTF-8; in ISO 8859-15 byte A4 is the euro sign. A mark at the start
    // decides over the locale.
    void decodesInTheLocalesEncoding_data() {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("bytes"); // before "1,2,3" and "4,1,2"
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("corner");
        QTest::newRow("Latin-1, no-break space")
            << QByteArray("ISO-8859-1") << QByteArray("\xa0") << 1.0 << 4;
        QTest::newRow("UTF-8, a lone A0") << QByteArray("UTF-8") << QByteArray("\xa0") << 0.0 << 0;
        QTest::newRow("ISO 8859-15, euro sign")
            << QByteArray("ISO-8859-15") << QByteArray("\xa4") << 0.0 << 0;
        QTest::newRow("Latin-1, UTF-8 byte-order mark and no-break space")
            << QByteArray("ISO-8859-1") << QByteArray("\xef\xbb\xbf\xc2\xa0") << 1.0 << 4;
    }

    void decodesInTheLocalesEncoding() {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(double, x);
        QFETCH(int, corner);
        QTextCodec* const previous = QTextCodec::codecForLocale();
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(encoding));
        LogCapture log;
        const auto mesh = meshFrom(bytes + "1,2,3\n" + fiveVertices, bytes + "4,1,2\n");
        QTextCodec::setCodecForLocale(previous);
        const Coordinates vertices = coordinatesOf(*mesh);
        QCOMPARE(int(vertices.size()), 6);
        QVERIFY(sameBits({vertices[0]}, {{x, 2, 3}}));
        QCOMPARE(cornersOf(*mesh), (Corners{{corner, 1, 2}}));
    }

    // Lines are read from the bytes up to the first that holds a byte outside ASCII; from there
    // the toolkit reads on, past its first buffer of the file too, and decodes what it finds in
    // the locale's encoding (UTF-8 here): a no-break space is white space around a number, a
    // byte-order mark after the start spoils its field.
    void readsOnThroughTheToolkitFromAByteOutsideAscii_data() {
        QTest::addColumn<int>("plainLines");
        for (const int lines : {0, 1, 2000})
            QTest::newRow(qPrintable(QString("after %1 plain lines").arg(lines))) << lines;
    }

    void readsOnThroughTheToolkitFromAByteOutsideAscii() {
        QFETCH(int, plainLines);
        QTextCodec* const previous = QTextCodec::codecForLocale();
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        QByteArray plain;
        Coordinates expected;
        for (int i = 0; i < plainLines; ++i) {
            plain += QByteArray::number(i) + ",-0,1e-5\r\n";
            expected.push_back({double(i), -0.0, 1e-5});
        }
        LogCapture log;
        const auto mesh = meshFrom(plain + "\xc2\xa0"
                                           "1,2,3\n4,5\n"
                                           "\xef\xbb\xbf"
                                           "6,7,8\r\n-0,9.5,-1e-5\n",
                                   "0,1,2\n");
        QTextCodec::setCodecForLocale(previous);
        expected.insert(expected.end(), {{1, 2, 3}, {0, 7, 8}, {-0.0, 9.5, -1e-5}});
        QVERIFY(sameBits(coordinatesOf(*mesh), expected));
        QCOMPARE(log.infoTexts().size(), 2); // the working directory, the one short line
        QVERIFY(log.infoTexts()[1].endsWith("skipped 1 lines with fewer than three fields"));
    }

    // The fuzzer's seeds load to exactly what they loaded to when they were recorded, bit for
    // bit: a faster loader must not change a single result. A seed added to the corpus fails
    // here until its row is recorded.
    void loadsTheFuzzSeedsAsRecorded_data() {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<Coordinates>("vertices");
        QTest::addColumn<Corners>("faces");
        QTest::addColumn<QStringList>("skipped"); // the log lines after the working directory

        constexpr double inf = std::numeric_limits<double>::infinity();
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        const QString vertexLines = "face-vertices.txt: skipped %1 lines with fewer than three "
                                    "fields";
        const QString indexLines = "face-index.txt: skipped %1 lines with fewer than three "
                                   "fields or a vertex index out of range";
        struct Loaded {
            Coordinates vertices;
            Corners faces;
            QStringList skipped;
        };
        const std::map<QString, Loaded> recorded{
            {"bom-nan-inf",
             {{{1, 2, 3}, {nan, inf, -inf}, {0, -0.0, 1}}, {{0, 1, 2}, {2, 1, 0}}, {}}},
            {"exponents-crlf-lf",
             {{{-0.0653014, 0.358921, 4.24736e-05}, {100, -20, 0.35}}, {{0, 1, 1}, {1, 0, 1}}, {}}},
            {"faces-only", {{}, {}, {indexLines.arg(1)}}},
            {"indices-out-of-range",
             {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
              {{0, 1, 2}, {0, 0, 1}, {0, 1, 2}, {4, 3, 0}},
              {indexLines.arg(4)}}},
            {"not-numbers",
             {{{0, 0.5, 1}, {0, 2, 0}, {0, 0, 0}},
              {{0, 1, 0}, {1, 0, 2}},
              {vertexLines.arg(1), indexLines.arg(1)}}},
            {"square-lf-crlf",
             {{{-0.5, 0.5, 0}, {0.5, 0.5, 0}, {-0.5, -0.5, 0}, {0.5, -0.5, 0}},
              {{0, 2, 1}, {1, 2, 3}},
              {}}},
            {"vertices-only", {{{1, 2, 3}, {4, 5, 6}}, {}, {}}},
        };

        const QDir corpus(QFINDTESTDATA(loaderCorpus));
        QStringList seeds = corpus.entryList(QDir::Files, QDir::Name);
        for (const auto& [seed, loaded] : recorded) {
            if (!seeds.contains(seed))
                seeds << seed; // recorded but gone: fails below
        }
        for (const QString& seed : seeds) {
            const auto found = recorded.find(seed);
            const Loaded loaded = found == recorded.end() ? Loaded{} : found->second;
            QTest::newRow(qPrintable(seed)) << corpus.filePath(seed) << (found != recorded.end())
                                            << loaded.vertices << loaded.faces << loaded.skipped;
        }
    }

    void loadsTheFuzzSeedsAsRecorded() {
        QFETCH(QString, seed);
        QFETCH(bool, recorded);
        QFETCH(Coordinates, vertices);
        QFETCH(Corners, faces);
        QFETCH(QStringList, skipped);

        QVERIFY2(recorded, qPrintable(seed + " has no recorded result"));
        QFile file(seed);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(seed));
        // Split as the fuzz target splits it: the vertex file up to the first NUL, the rest the
        // index file.
        const QByteArray bytes = file.readAll();
        const int nul = bytes.indexOf('\0');
        const MeshFixture fixture(nul < 0 ? bytes : bytes.left(nul),
                                  nul < 0 ? QByteArray() : bytes.mid(nul + 1));
        LogCapture log;
        const auto mesh = fixture.load();
        QVERIFY(sameBits(coordinatesOf(*mesh), vertices));
        QCOMPARE(cornersOf(*mesh), faces);
        QStringList texts = log.infoTexts();
        QCOMPARE(texts.takeFirst(), quotedWorkingDirectory());
        QCOMPARE(texts.size(), skipped.size());
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY2(texts[i].endsWith('/' + skipped[i]), qPrintable(texts[i]));
    }

    // A file is cut after an LF at or past each multiple of the piece size, so no line is ever
    // split, and a line longer than a piece leaves the pieces after it empty.
    void cutsPiecesAtLineEnds_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::newRow("cut after the LF past each multiple")
            << QByteArray("ab\ncd\nef") << 2 << QByteArrayList{"ab\n", "cd\n", "", "ef"};
        QTest::newRow("an LF just before the multiple")
            << QByteArray("a\nb\nc\n") << 2 << QByteArrayList{"a\n", "b\n", "c\n"};
        QTest::newRow("CR LF across a multiple")
            << QByteArray("1\r\n2\r\n") << 2 << QByteArrayList{"1\r\n", "2\r\n", ""};
        QTest::newRow("a long line, empty pieces after it")
            << QByteArray("abcdefg\nh\n") << 2 << QByteArrayList{"abcdefg\n", "", "", "", "h\n"};
        QTest::newRow("one byte a piece")
            << QByteArray("\n\nx") << 1 << QByteArrayList{"\n", "\n", "x"};
        QTest::newRow("no LF at all")
            << QByteArray("abcdef") << 2 << QByteArrayList{"abcdef", "", ""};
        QTest::newRow("a piece larger than the text")
            << QByteArray("a\nb\n") << 100 << QByteArrayList{"a\nb\n"};
        QTest::newRow("size 0 reads as 1")
            << QByteArray("a\nb") << 0 << QByteArrayList{"a\n", "", "b"};
        QTest::newRow("empty text") << QByteArray() << 4 << QByteArrayList{""};
    }

    void cutsPiecesAtLineEnds() {
        QFETCH(QByteArray, text);
        QFETCH(int, pieceBytes);
        QFETCH(QByteArrayList, pieces);
        QCOMPARE(piecesOf(text, std::size_t(pieceBytes)), pieces);
    }

    // The built-in files are one piece each, so the head loads on the calling thread alone.
    void readsTheHeadInOnePiece() {
        const QByteArray head(214510, 'x'); // the larger of the two files
        QCOMPARE(piecesOf(head, PieceSplit::forThisMachine().pieceBytes).size(), 1);
        QVERIFY(PieceSplit::forThisMachine().threads >= 1);
    }

    void runsEveryTaskOnce_data() {
        QTest::addColumn<int>("tasks");
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("callerOnly"); // no thread started
        QTest::newRow("no task") << 0 << 4 << true;
        QTest::newRow("one task, many threads") << 1 << 8 << true;
        QTest::newRow("many tasks, one thread") << 50 << 1 << true;
        QTest::newRow("no thread asked for") << 5 << 0 << true;
        QTest::newRow("more tasks than threads") << 200 << 4 << false;
        QTest::newRow("more threads than tasks") << 3 << 64 << false;
    }

    void runsEveryTaskOnce() {
        QFETCH(int, tasks);
        QFETCH(int, threads);
        QFETCH(bool, callerOnly);
        std::vector<std::atomic<int>> runs(std::size_t(tasks) + 1);
        std::atomic<int> elsewhere{0};
        const std::thread::id caller = std::this_thread::get_id();
        runOnThreads(std::size_t(tasks), unsigned(threads), [&](std::size_t i) {
            ++runs[i];
            if (std::this_thread::get_id() != caller)
                ++elsewhere;
        });
        for (int i = 0; i < tasks; ++i)
            QCOMPARE(runs[std::size_t(i)].load(), 1);
        QCOMPARE(runs[std::size_t(tasks)].load(), 0);
        if (callerOnly)
            QCOMPARE(elsewhere.load(), 0);
    }

    // Read in pieces of every size from one byte on, on one thread and on several, the files
    // load to the same records, in the same order, with the same log lines as in one piece:
    // lines cut at a piece end, CR LF across one, empty pieces, pieces of blank lines only, a
    // last line without a line end, and a byte outside ASCII in a later piece, from which the
    // toolkit reads on (decoding UTF-8: a no-break space is white space around a number).
    void readsTheSameInPiecesOfAnySize_data() {
        QTest::addColumn<QByteArray>("vertexText");
        QTest::addColumn<QByteArray>("indexText");
        QTest::addColumn<Coordinates>("vertices");
        QTest::addColumn<Corners>("faces");
        QTest::addColumn<QStringList>("skipped"); // the log lines' ends after the directory

        const Coordinates four = {{1, 2, 3}, {-4.5, 0.25, 6}, {7, 8, 9}, {0, -0.0, 1e-5}};
        const QString shortLines = "skipped %1 lines with fewer than three fields";
        const QString badFaces = "skipped %1 lines with fewer than three fields or a vertex "
                                 "index out of range";
        QTest::newRow("LF, CR LF, no line end at the end")
            << QByteArray("1,2,3\n-4.5,0.25,6\r\n7,8,9\r\n0,-0,1e-5")
            << QByteArray("0,1,2\r\n3,2,1\n1,1,3") << four
            << Corners{{0, 1, 2}, {3, 2, 1}, {1, 1, 3}} << QStringList{};
        QTest::newRow("a line longer than many pieces")
            << QByteArray("1.000000000000000000000000000000000,2,3\n-4.5,0.25,6\n7,8,9\n"
                          "0,-0,0.00001000000000000000000000000000000,,,,,,,,,,,,,,,,,,\n")
            << QByteArray("0,1,2,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3\n3,2,1\n")
            << four << Corners{{0, 1, 2}, {3, 2, 1}} << QStringList{};
        QTest::newRow("pieces of blank lines only")
            << QByteArray("1,2,3\n\n\n\r\n\n\n-4.5,0.25,6\n7,8,9\n\n\n\n0,-0,1e-5\n\n")
            << QByteArray("\n\n\n0,1,2\r\n\r\n\r\n\r\n3,2,1\r\n\n\n") << four
            << Corners{{0, 1, 2}, {3, 2, 1}} << QStringList{shortLines.arg(9), badFaces.arg(8)};
        QTest::newRow("faces out of range in every piece")
            << QByteArray("1,2,3\n-4.5,0.25,6\n7,8,9\n0,-0,1e-5\n")
            << QByteArray("0,1,4\n0,1,2\n-1,0,0\n3,2,1\n2,2\n1,1,99\n3,3,3") << four
            << Corners{{0, 1, 2}, {3, 2, 1}, {3, 3, 3}} << QStringList{badFaces.arg(4)};
        QTest::newRow("a byte outside ASCII in a later piece")
            << QByteArray("1,2,3\n-4.5,0.25,6\n\xc2\xa0"
                          "7,8,9\n0,-0,1e-5\n5,5\n")
            << QByteArray("0,1,2\n3,2,1\n\xc2\xa0"
                          "3,3,3\r\n2,1,0\r\n9,9,9\n")
            << four << Corners{{0, 1, 2}, {3, 2, 1}, {3, 3, 3}, {2, 1, 0}}
            << QStringList{shortLines.arg(1), badFaces.arg(1)};
        QTest::newRow("a byte outside ASCII in the last line, without a line end")
            << QByteArray("1,2,3\n-4.5,0.25,6\n7,8,9\n0,-0,1e-5\xc2\xa0")
            << QByteArray("0,1,2\n3,2,1\xc2\xa0") << four << Corners{{0, 1, 2}, {3, 2, 1}}
            << QStringList{};
    }

    void readsTheSameInPiecesOfAnySize() {
        QFETCH(QByteArray, vertexText);
        QFETCH(QByteArray, indexText);
        QFETCH(Coordinates, vertices);
        QFETCH(Corners, faces);
        QFETCH(QStringList, skipped);
        QTextCodec* const previous = QTextCodec::codecForLocale();
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        const MeshFixture fixture(vertexText, indexText);
        const int longest = std::max(vertexText.size(), indexText.size());
        for (const unsigned threads : {1u, 3u}) {
            for (int pieceBytes = 1; pieceBytes <= longest + 1; ++pieceBytes) {
                const QByteArray split = QByteArray::number(pieceBytes) + " bytes a piece, " +
                                         QByteArray::number(threads) + " threads";
                LogCapture log;
                const Mesh mesh(fixture.vertexPath(), fixture.indexPath(),
                                PieceSplit{std::size_t(pieceBytes), threads});
                QVERIFY2(sameBits(coordinatesOf(mesh), vertices), split.constData());
                QVERIFY2(cornersOf(mesh) == faces, split.constData());
                QStringList texts = log.infoTexts();
                QVERIFY2(texts.size() == skipped.size() + 1, split.constData());
                QCOMPARE(texts.takeFirst(), quotedWorkingDirectory());
                for (int i = 0; i < texts.size(); ++i)
                    QVERIFY2(texts[i].endsWith(skipped[i]), qPrintable(split + ": " + texts[i]));
            }
        }
        QTextCodec::setCodecForLocale(previous);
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
        QCOMPARE(texts.size(), afterDirectory.size());
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY2(texts[i].endsWith(afterDirectory[i]), qPrintable(texts[i]));
    }
};

QTEST_GUILESS_MAIN(MeshLoaderTest)
#include "test_mesh_loader.moc"
