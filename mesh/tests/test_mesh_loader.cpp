#include "mesh/LinePieces.h"
#include "mesh/Mesh.h"
#include "mesh/PlainNumber.h"
#include "mesh/QtCompat.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MeshContents.h"
#include "tests/support/MeshFixture.h"
#include "tests/support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

QString quotedWorkingDirectory() {
    return '"' + QDir::currentPath() + '"';
}

const QByteArray fiveVertices = "0,0,0\n1,0,0\n2,0,0\n3,0,0\n4,0,0\n";

const QString loaderCorpus = QStringLiteral(MESHALON_LOADER_CORPUS);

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
               // around the digits and powers of ten a double holds exactly
               "9007199254740992|9007199254740992e22|-9007199254740992e-22|90071992547409921|"
               "1e22|1e23|1e-22|1e-23|-0.000001e-16|0.0000001e-16|0.30000000000000004|"
               "1234567890123456789|12345678901234567890|18446744073709551616|"
               "0.00000000000000000001|1e-0000000000000000000000022|"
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

TEST(MeshLoader, ReadsVertexLines) {
    const Coordinates two = {{1, 2, 3}, {-4.5, 0.25, 6}};
    const struct {
        const char* name;
        QByteArray text;
        Coordinates expected;
    } rows[] = {
        {"LF", "1,2,3\n-4.5,0.25,6\n", two},
        {"CR LF", "1,2,3\r\n-4.5,0.25,6\r\n", two},
        {"CR at the end", "1,2,3\n-4.5,0.25,6\r", two},
        {"two CRs: the first is the field's, white space to the toolkit",
         "1,2,3\r\r\n-4.5,0.25,6\n", two},
        {"no line end at the end", "1,2,3\n-4.5,0.25,6", two},
        {"fields after the third", "1,2,3,9,9\n-4.5,0.25,6,x\n", two},
        {"not a number", "a,0.5,1\n", {{0, 0.5, 1}}},
        {"empty fields", ",2,\n,,\n", {{0, 2, 0}, {0, 0, 0}}},
        {"exponent form",
         "-0.0653014,0.358921,4.24736e-05\n1E2,-2e+1,3.5E-1\n",
         {{-0.0653014, 0.358921, 0.0000424736}, {100, -20, 0.35}}},
        {"short and blank lines skipped", "1,2,3\n\n7,8\n9\n-4.5,0.25,6\n", two},
        {"empty file", QByteArray(), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        EXPECT_EQ(coordinatesOf(*meshFrom(row.text)), row.expected);
    }
}

TEST(MeshLoader, ReadsNumbersWhateverTheLocale) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LogCapture log;
    const auto mesh = meshFrom("1.5,2.5,1e3\n", "0,0,0\n");
    QLocale::setDefault(previous);
    EXPECT_EQ(coordinatesOf(*mesh), (Coordinates{{1.5, 2.5, 1000}}));
}

TEST(MeshLoader, ReadsIndexLines) {
    const Corners two = {{0, 1, 2}, {4, 3, 0}};
    const struct {
        const char* name;
        QByteArray text;
        Corners expected;
    } rows[] = {
        {"CR LF", "0,1,2\r\n4,3,0\r\n", two},
        {"LF", "0,1,2\n4,3,0\n", two},
        {"no line end at the end", "0,1,2\r\n4,3,0", two},
        {"fields after the third", "1,2,3,4\n", {{1, 2, 3}}},
        {"empty field is 0", "1,,2\n", {{1, 0, 2}}},
        {"not a number is 0", "x,1,2.5\n", {{0, 1, 0}}},
        {"last vertex", "4,4,4\n", {{4, 4, 4}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        const auto mesh = meshFrom(fiveVertices, row.text);
        EXPECT_EQ(cornersOf(*mesh), row.expected);
        EXPECT_EQ(log.infoTexts(), QStringList{quotedWorkingDirectory()});
    }
}

// Lines that would read outside the vertex list are skipped, with one line in the log.
TEST(MeshLoader, SkipsFacesOutsideTheVertexList) {
    LogCapture log;
    const auto fixture = MeshFixture(fiveVertices, "0,1,2\n0,1,5\n-1,0,1\n2147483648,0,1\n"
                                                   "1,2\n\n99999999999,1,2\n4,3,0\n");
    const auto mesh = fixture.load();
    // 2147483648 does not fit an int and reads as 0, like any field that does not convert.
    EXPECT_EQ(cornersOf(*mesh), (Corners{{0, 1, 2}, {0, 0, 1}, {0, 1, 2}, {4, 3, 0}}));
    EXPECT_EQ(log.infoTexts(),
              (QStringList{quotedWorkingDirectory(), fixture.indexPath() +
                                                         ": skipped 4 lines with fewer than three "
                                                         "fields or a vertex index out of range"}));
}

// Each field reads as the toolkit's conversion reads it, to the bit, whether the loader reads
// it from the bytes itself (the plain forms) or leaves it to the toolkit.
TEST(MeshLoader, ReadsFieldsAsTheToolkitConverts) {
    for (const QByteArray& field : fieldsOfEveryForm) {
        SCOPED_TRACE(field.toPercentEncoding().constData());
        const QString text = QTextCodec::codecForLocale()->toUnicode(field);
        bool converted = false;
        const double coordinate = qtcompat::toDouble(qtcompat::partOf(text), &converted);
        const int index = qtcompat::toInt(qtcompat::partOf(text));

        LogCapture log;
        const auto mesh = meshFrom(field + ",0.5," + field + "\n" + fiveVertices,
                                   field + ",1,2\n" + field + ",3," + field + "\r\n");
        const Coordinates vertices = coordinatesOf(*mesh);
        ASSERT_EQ(int(vertices.size()), 6);
        const double expected = converted ? coordinate : 0.0;
        EXPECT_TRUE(sameBits({vertices[0]}, {{expected, 0.5, expected}}));
        const Corners expectedFaces =
            index >= 0 && index < 6 ? Corners{{index, 1, 2}, {index, 3, index}} : Corners{};
        EXPECT_EQ(cornersOf(*mesh), expectedFaces);
    }
}

// A line of three plain coordinates, read in one scan, gives to the bit what std::from_chars
// gives for each field (which the toolkit's conversion matches on these forms, above): random
// digits up to 20 of them, the point anywhere, exponents around the powers of ten a double holds
// exactly, so that the exact conversion and the exact arithmetic's limits are both crossed.
TEST(MeshLoader, ReadsPlainLinesAsFromCharsDoes) {
    std::mt19937_64 random(20261219);
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const auto plainNumber = [&] {
        std::string text = pick(0, 1) ? "-" : "";
        const int digits = pick(1, 20);
        const int point = pick(0, digits - 1); // digits before the point: 1 to all
        for (int i = 0; i < digits; ++i) {
            if (i == point + 1)
                text += '.';
            text += char('0' + (i == 0 && digits > 1 && pick(0, 3) != 0 ? pick(1, 9) : pick(0, 9)));
        }
        if (pick(0, 2) == 0)
            text += (pick(0, 1) ? "e" : "E") + std::string(pick(0, 1) ? "-" : "") +
                    std::to_string(pick(0, 40));
        return text;
    };
    const auto bitsOf = [](double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    };
    for (int line = 0; line < 100000; ++line) {
        const std::string fields[] = {plainNumber(), plainNumber(), plainNumber()};
        const std::string text = fields[0] + ',' + fields[1] + ',' + fields[2] + "\n";
        double numbers[fieldsUsed];
        const char* const end = text.data() + text.size();
        ASSERT_EQ(readPlainLine(text.data(), end, numbers), end) << text;
        for (int i = 0; i < fieldsUsed; ++i) {
            double expected = 0;
            const std::string& field = fields[i];
            ASSERT_EQ(std::from_chars(field.data(), field.data() + field.size(), expected).ec,
                      std::errc())
                << field;
            ASSERT_EQ(bitsOf(numbers[i]), bitsOf(expected)) << field;
        }
    }
}

// Indices read as Qt 5's toInt reads them, on either toolkit: Qt 6.4's own skips only ASCII
// white space and stops at a NUL.
TEST(MeshLoader, ReadsIndicesAsQt5Does) {
    const struct {
        const char* name;
        QByteArray field;
        int index;
    } rows[] = {
        {"no-break space before",
         "\xc2\xa0"
         "3",
         3},
        {"em space after", "4\xe2\x80\x83", 4},
        {"thin spaces around",
         "\xe2\x80\x89"
         "2\xe2\x80\x89",
         2},
        {"ASCII spaces around", " 1\t", 1},
        {"NUL after", QByteArray("4\0", 2), 0},
        {"NUL between digits",
         QByteArray("1\0"
                    "2",
                    3),
         0},
        // U+2212 MINUS SIGN is a minus: -1, out of range, skips the face (Qt 6.4 reads 0).
        {"minus sign",
         "\xe2\x88\x92"
         "1",
         -1},
        {"minus sign before zero",
         "\xe2\x88\x92"
         "0",
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        const auto mesh = meshFrom(fiveVertices, row.field + ",1,2\n");
        const Corners expected = row.index >= 0 ? Corners{{row.index, 1, 2}} : Corners{};
        EXPECT_EQ(cornersOf(*mesh), expected);
    }
}

// Qt 5's text stream decodes a file 16 KiB at a time, and its UTF-8 decoder drops a byte-order
// mark that is the file's first text outside ASCII where it starts a piece or is split between
// two; elsewhere the mark stays and spoils the field it stands before (which then reads as 0).
// Qt 6 reads such a file as Qt 5 does.
TEST(MeshLoader, DropsAByteOrderMarkAtTheStreamsPiecesAsQt5Does) {
    constexpr int piece = 16384;
    const struct {
        const char* name;
        int offset;        // of the mark in the vertex file
        QByteArray before; // the first text outside ASCII, when not the mark
        double x;          // of the vertex after the mark
    } rows[] = {
        {"split 2 + 1 between the first two pieces", piece - 2, {}, 1.0},
        {"split 1 + 2", piece - 1, {}, 1.0},
        {"starting the second piece", piece, {}, 1.0},
        {"ending the first piece", piece - 3, {}, 0.0},
        {"split 2 + 1 after an e acute", piece - 2, "\xc3\xa9", 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Vertex lines "0,0,0" up to the mark's offset, the last one padded with zeros.
        QByteArray vertices = row.before.isEmpty() ? QByteArray() : row.before + ",0,0\n";
        int lines = row.before.isEmpty() ? 0 : 1;
        while (row.offset - vertices.size() > 12) {
            vertices += "0,0,0\n";
            ++lines;
        }
        vertices += "0,0," + QByteArray(row.offset - vertices.size() - 5, '0') + "\n";
        ++lines;
        ASSERT_EQ(vertices.size(), row.offset);
        vertices += "\xef\xbb\xbf"
                    "1,2,3\n";
        std::unique_ptr<Mesh> mesh;
        {
            const LocaleCodec codec("UTF-8");
            LogCapture log;
            mesh = meshFrom(vertices);
        }
        const Coordinates read = coordinatesOf(*mesh);
        ASSERT_EQ(int(read.size()), lines + 1);
        EXPECT_TRUE(sameBits({read.back()}, {{row.x, 2, 3}}));
    }
}

// A file without a byte-order mark is decoded in the locale's encoding, whichever toolkit
// reads it: byte A0 is a no-break space in Latin-1, white space around a number, but no
// character at all in UTF-8; in ISO 8859-15 byte A4 is the euro sign. A mark at the start
// decides over the locale.
TEST(MeshLoader, DecodesInTheLocalesEncoding) {
    const struct {
        const char* name;
        const char* encoding;
        QByteArray bytes; // before "1,2,3" and "4,1,2"
        double x;
        int corner;
    } rows[] = {
        {"Latin-1, no-break space", "ISO-8859-1", "\xa0", 1.0, 4},
        {"UTF-8, a lone A0", "UTF-8", "\xa0", 0.0, 0},
        {"ISO 8859-15, euro sign", "ISO-8859-15", "\xa4", 0.0, 0},
        {"Latin-1, UTF-8 byte-order mark and no-break space", "ISO-8859-1", "\xef\xbb\xbf\xc2\xa0",
         1.0, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Mesh> mesh;
        {
            const LocaleCodec codec(row.encoding);
            LogCapture log;
            mesh = meshFrom(row.bytes + "1,2,3\n" + fiveVertices, row.bytes + "4,1,2\n");
        }
        const Coordinates vertices = coordinatesOf(*mesh);
        ASSERT_EQ(int(vertices.size()), 6);
        EXPECT_TRUE(sameBits({vertices[0]}, {{row.x, 2, 3}}));
        EXPECT_EQ(cornersOf(*mesh), (Corners{{row.corner, 1, 2}}));
    }
}

// Lines are read from the bytes up to the first that holds a byte outside ASCII; from there
// the toolkit reads on, past its first buffer of the file too, and decodes what it finds in
// the locale's encoding (UTF-8 here): a no-break space is white space around a number, a
// byte-order mark after the start spoils its field.
TEST(MeshLoader, ReadsOnThroughTheToolkitFromAByteOutsideAscii) {
    for (const int plainLines : {0, 1, 2000}) {
        SCOPED_TRACE(qPrintable(QString("after %1 plain lines").arg(plainLines)));
        QByteArray plain;
        Coordinates expected;
        for (int i = 0; i < plainLines; ++i) {
            plain += QByteArray::number(i) + ",-0,1e-5\r\n";
            expected.push_back({double(i), -0.0, 1e-5});
        }
        LogCapture log;
        std::unique_ptr<Mesh> mesh;
        {
            const LocaleCodec codec("UTF-8");
            mesh = meshFrom(plain + "\xc2\xa0"
                                    "1,2,3\n4,5\n"
                                    "\xef\xbb\xbf"
                                    "6,7,8\r\n-0,9.5,-1e-5\n",
                            "0,1,2\n");
        }
        expected.insert(expected.end(), {{1, 2, 3}, {0, 7, 8}, {-0.0, 9.5, -1e-5}});
        EXPECT_TRUE(sameBits(coordinatesOf(*mesh), expected));
        ASSERT_EQ(log.infoTexts().size(), 2); // the working directory, the one short line
        EXPECT_TRUE(log.infoTexts()[1].endsWith("skipped 1 lines with fewer than three fields"));
    }
}

// The fuzzer's seeds load to exactly what they loaded to when they were recorded, bit for
// bit: a faster loader must not change a single result. A seed added to the corpus fails
// here until its row is recorded.
TEST(MeshLoader, LoadsTheFuzzSeedsAsRecorded) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const QString vertexLines = "face-vertices.txt: skipped %1 lines with fewer than three "
                                "fields";
    const QString indexLines = "face-index.txt: skipped %1 lines with fewer than three "
                               "fields or a vertex index out of range";
    struct Loaded {
        Coordinates vertices;
        Corners faces;
        QStringList skipped; // the log lines after the working directory
    };
    const std::map<QString, Loaded> recorded{
        {"bom-nan-inf", {{{1, 2, 3}, {nan, inf, -inf}, {0, -0.0, 1}}, {{0, 1, 2}, {2, 1, 0}}, {}}},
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

    const QDir corpus(loaderCorpus);
    QStringList seeds = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(seeds.isEmpty()) << qPrintable(loaderCorpus);
    for (const auto& [seed, loaded] : recorded) {
        if (!seeds.contains(seed))
            seeds << seed; // recorded but gone: fails below
    }
    for (const QString& seed : seeds) {
        SCOPED_TRACE(qPrintable(seed));
        const auto found = recorded.find(seed);
        ASSERT_TRUE(found != recorded.end()) << qPrintable(seed + " has no recorded result");
        const Loaded& loaded = found->second;
        QFile file(corpus.filePath(seed));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
        // Split as the fuzz target splits it: the vertex file up to the first NUL, the rest the
        // index file.
        const QByteArray bytes = file.readAll();
        const int nul = bytes.indexOf('\0');
        const MeshFixture fixture(nul < 0 ? bytes : bytes.left(nul),
                                  nul < 0 ? QByteArray() : bytes.mid(nul + 1));
        LogCapture log;
        const auto mesh = fixture.load();
        EXPECT_TRUE(sameBits(coordinatesOf(*mesh), loaded.vertices));
        EXPECT_EQ(cornersOf(*mesh), loaded.faces);
        QStringList texts = log.infoTexts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.takeFirst(), quotedWorkingDirectory());
        ASSERT_EQ(texts.size(), loaded.skipped.size());
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(texts[i].endsWith('/' + loaded.skipped[i])) << qPrintable(texts[i]);
    }
}

// A file is cut after an LF at or past each multiple of the piece size, so no line is ever
// split, and a line longer than a piece leaves the pieces after it empty.
TEST(MeshLoader, CutsPiecesAtLineEnds) {
    const struct {
        const char* name;
        QByteArray text;
        int pieceBytes;
        QByteArrayList pieces;
    } rows[] = {
        {"cut after the LF past each multiple", "ab\ncd\nef", 2, {"ab\n", "cd\n", "", "ef"}},
        {"an LF just before the multiple", "a\nb\nc\n", 2, {"a\n", "b\n", "c\n"}},
        {"CR LF across a multiple", "1\r\n2\r\n", 2, {"1\r\n", "2\r\n", ""}},
        {"a long line, empty pieces after it", "abcdefg\nh\n", 2, {"abcdefg\n", "", "", "", "h\n"}},
        {"one byte a piece", "\n\nx", 1, {"\n", "\n", "x"}},
        {"no LF at all", "abcdef", 2, {"abcdef", "", ""}},
        {"a piece larger than the text", "a\nb\n", 100, {"a\nb\n"}},
        {"size 0 reads as 1", "a\nb", 0, {"a\n", "", "b"}},
        {"empty text", QByteArray(), 4, {""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(piecesOf(row.text, std::size_t(row.pieceBytes)), row.pieces);
    }
}

// Every task runs once, and the calling thread commits them in order, each after its own task
// and whichever thread ran it.
TEST(MeshLoader, RunsEveryTaskOnceAndCommitsInOrder) {
    const struct {
        const char* name;
        int tasks;
        int threads;
        bool callerOnly; // no thread started
    } rows[] = {
        {"no task", 0, 4, true},
        {"one task, many threads", 1, 8, true},
        {"many tasks, one thread", 50, 1, true},
        {"no thread asked for", 5, 0, true},
        {"more tasks than threads", 200, 4, false},
        {"more threads than tasks", 3, 64, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::atomic<int>> runs(std::size_t(row.tasks) + 1);
        std::atomic<int> elsewhere{0};
        std::vector<std::size_t> committed;
        bool committedElsewhere = false;
        bool committedBeforeItsTask = false;
        const std::thread::id caller = std::this_thread::get_id();
        runOnThreads(
            std::size_t(row.tasks), unsigned(row.threads),
            [&](std::size_t i) {
                ++runs[i];
                if (std::this_thread::get_id() != caller)
                    ++elsewhere;
            },
            [&](std::size_t i) {
                committed.push_back(i);
                committedElsewhere |= std::this_thread::get_id() != caller;
                committedBeforeItsTask |= runs[i].load() != 1;
            });
        for (int i = 0; i < row.tasks; ++i)
            EXPECT_EQ(runs[std::size_t(i)].load(), 1) << "task " << i;
        EXPECT_EQ(runs[std::size_t(row.tasks)].load(), 0);
        std::vector<std::size_t> inOrder(std::size_t(row.tasks));
        std::iota(inOrder.begin(), inOrder.end(), std::size_t(0));
        EXPECT_EQ(committed, inOrder);
        EXPECT_FALSE(committedElsewhere);
        EXPECT_FALSE(committedBeforeItsTask);
        if (row.callerOnly) {
            EXPECT_EQ(elsewhere.load(), 0);
        }
    }
}

// Read in pieces of every size from one byte on, on one thread and on several, the files
// load to the same records, in the same order, with the same log lines as in one piece:
// lines cut at a piece end, CR LF across one, empty pieces, pieces of blank lines only, a
// last line without a line end, and a byte outside ASCII in a later piece, from which the
// toolkit reads on (decoding UTF-8: a no-break space is white space around a number).
TEST(MeshLoader, ReadsTheSameInPiecesOfAnySize) {
    const Coordinates four = {{1, 2, 3}, {-4.5, 0.25, 6}, {7, 8, 9}, {0, -0.0, 1e-5}};
    const QString shortLines = "skipped %1 lines with fewer than three fields";
    const QString badFaces = "skipped %1 lines with fewer than three fields or a vertex "
                             "index out of range";
    const struct {
        const char* name;
        QByteArray vertexText;
        QByteArray indexText;
        Coordinates vertices;
        Corners faces;
        QStringList skipped; // the log lines' ends after the directory
    } rows[] = {
        {"LF, CR LF, no line end at the end",
         "1,2,3\n-4.5,0.25,6\r\n7,8,9\r\n0,-0,1e-5",
         "0,1,2\r\n3,2,1\n1,1,3",
         four,
         {{0, 1, 2}, {3, 2, 1}, {1, 1, 3}},
         {}},
        {"a line longer than many pieces",
         "1.000000000000000000000000000000000,2,3\n-4.5,0.25,6\n7,8,9\n"
         "0,-0,0.00001000000000000000000000000000000,,,,,,,,,,,,,,,,,,\n",
         "0,1,2,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3\n3,2,1\n",
         four,
         {{0, 1, 2}, {3, 2, 1}},
         {}},
        {"pieces of blank lines only",
         "1,2,3\n\n\n\r\n\n\n-4.5,0.25,6\n7,8,9\n\n\n\n0,-0,1e-5\n\n",
         "\n\n\n0,1,2\r\n\r\n\r\n\r\n3,2,1\r\n\n\n",
         four,
         {{0, 1, 2}, {3, 2, 1}},
         {shortLines.arg(9), badFaces.arg(8)}},
        {"faces out of range in every piece",
         "1,2,3\n-4.5,0.25,6\n7,8,9\n0,-0,1e-5\n",
         "0,1,4\n0,1,2\n-1,0,0\n3,2,1\n2,2\n1,1,99\n3,3,3",
         four,
         {{0, 1, 2}, {3, 2, 1}, {3, 3, 3}},
         {badFaces.arg(4)}},
        {"a byte outside ASCII in a later piece",
         "1,2,3\n-4.5,0.25,6\n\xc2\xa0"
         "7,8,9\n0,-0,1e-5\n5,5\n",
         "0,1,2\n3,2,1\n\xc2\xa0"
         "3,3,3\r\n2,1,0\r\n9,9,9\n",
         four,
         {{0, 1, 2}, {3, 2, 1}, {3, 3, 3}, {2, 1, 0}},
         {shortLines.arg(1), badFaces.arg(1)}},
        {"a byte outside ASCII in the last line, without a line end",
         "1,2,3\n-4.5,0.25,6\n7,8,9\n0,-0,1e-5\xc2\xa0",
         "0,1,2\n3,2,1\xc2\xa0",
         four,
         {{0, 1, 2}, {3, 2, 1}},
         {}},
    };
    const LocaleCodec codec("UTF-8");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const MeshFixture fixture(row.vertexText, row.indexText);
        const int longest = std::max(row.vertexText.size(), row.indexText.size());
        for (const unsigned threads : {1u, 3u}) {
            for (int pieceBytes = 1; pieceBytes <= longest + 1; ++pieceBytes) {
                SCOPED_TRACE(testing::Message()
                             << pieceBytes << " bytes a piece, " << threads << " threads");
                LogCapture log;
                const Mesh mesh(fixture.vertexPath(), fixture.indexPath(),
                                PieceSplit{std::size_t(pieceBytes), threads});
                ASSERT_TRUE(sameBits(coordinatesOf(mesh), row.vertices));
                ASSERT_EQ(cornersOf(mesh), row.faces);
                QStringList texts = log.infoTexts();
                ASSERT_EQ(texts.size(), row.skipped.size() + 1);
                ASSERT_EQ(texts.takeFirst(), quotedWorkingDirectory());
                for (int i = 0; i < texts.size(); ++i)
                    ASSERT_TRUE(texts[i].endsWith(row.skipped[i])) << qPrintable(texts[i]);
            }
        }
    }
}

TEST(MeshLoader, LogsTheWorkingDirectoryFirst) {
    LogCapture log;
    meshFrom("1,2,3\n", "0,0,0\n");
    EXPECT_EQ(log.infoTexts(), QStringList{quotedWorkingDirectory()});
    EXPECT_EQ(log.lines.size(), size_t(1));
}

TEST(MeshLoader, MissingFilesLogErrorAndLoadingGoesOn) {
    const struct {
        const char* name;
        bool vertexFileThere;
        bool indexFileThere;
        QStringList afterDirectory;
        int vertexCount;
        int faceCount;
    } rows[] = {
        // Without vertices every face line points outside the list.
        {"vertex file",
         false,
         true,
         {"ERROR\n", "skipped 1 lines with fewer than three fields or a vertex index out of "
                     "range"},
         0,
         0},
        {"index file", true, false, {"ERROR\n"}, 5, 0},
        {"both", false, false, {"ERROR\n", "ERROR\n"}, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const MeshFixture fixture(fiveVertices, "0,1,2\r\n");
        const QString missing = fixture.vertexPath() + ".missing";
        LogCapture log;
        const Mesh mesh(row.vertexFileThere ? fixture.vertexPath() : missing,
                        row.indexFileThere ? fixture.indexPath() : missing);
        EXPECT_EQ(int(mesh.vertices.size()), row.vertexCount);
        EXPECT_EQ(int(mesh.faces.size()), row.faceCount);

        QStringList texts = log.infoTexts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.takeFirst(), quotedWorkingDirectory());
        ASSERT_EQ(texts.size(), row.afterDirectory.size());
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(texts[i].endsWith(row.afterDirectory[i])) << qPrintable(texts[i]);
    }
}

} // namespace
