// meshalon-screenshot's command line and --size: the picture is of the size asked for; a size
// or a slider value the window cannot take, and a wrong command line, are refused in one line
// with status 2 instead of being written otherwise; --help and --version need no display.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The tool's path, compiled in as a macro; the help row expects this same path in the usage line,
// since the tool is started by it.
const QString screenshot = QStringLiteral(MESHALON_SCREENSHOT);

// The one line the tool's refuse() prints, without its newline: runs() compares split lines, while
// operands() adds the newline back.
QString refusal(const QString& complaint) {
    return "meshalon-screenshot: " + complaint + "; try 'meshalon-screenshot --help'";
}

} // namespace

class ScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    // Each run's standard output's first line and standard error's lines, where the picture is
    // not written (beside it, the program's own log goes to standard error), and the picture's
    // size (0 x 0: none). Without a display, only what needs no window.
    void runs_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QSize>("picture");
        // Stays empty: rows that write a picture skip the comparison of standard error, so this
        // only fills the column.
        const QStringList written;
        QTest::newRow("start-up size")
            << QStringList{} << true << 0 << "" << written << QSize(800, 600);
        QTest::newRow("the minimum")
            << QStringList{"--size", "800x600"} << true << 0 << "" << written << QSize(800, 600);
        QTest::newRow("larger") << QStringList{"--size", "1000x700"} << true << 0 << "" << written
                                << QSize(1000, 700);
        // 360 and 0 are themselves accepted, as the tool refuses only values below the minimum or
        // above the maximum.
        QTest::newRow("sliders at their ends")
            << QStringList{"--x", "360", "--d", "0", "--wireframe"} << true << 0 << "" << written
            << QSize(800, 600);
        // The minimum is read from the real window, so this refusal needs a display, unlike a
        // malformed size.
        QTest::newRow("narrower") << QStringList{"--size", "400x300"} << true << 2 << ""
                                  << QStringList{refusal(
                                         "--size 400x300 is below the window's minimum 800x600")}
                                  << QSize(0, 0);
        QTest::newRow("lower by a pixel")
            << QStringList{"--size", "800x599"} << true << 2 << ""
            << QStringList{refusal("--size 800x599 is below the window's minimum 800x600")}
            << QSize(0, 0);
        QTest::newRow("zoom past its end")
            << QStringList{"--d", "101"} << true << 2 << ""
            << QStringList{refusal("--d 101 is outside slider d's range, 0 to 100")} << QSize(0, 0);
        // The parser takes the argument after --x as its value even with a leading dash, so -1
        // reaches the range check.
        QTest::newRow("turn below its start")
            << QStringList{"--x", "-1"} << true << 2 << ""
            << QStringList{refusal("--x -1 is outside slider x's range, 0 to 360")} << QSize(0, 0);
        // Splitting "800" at the x gives one part instead of two, which is refused before the
        // application object is made.
        QTest::newRow("not a size")
            << QStringList{"--size", "800"} << false << 2 << ""
            << QStringList{refusal("--size wants WxH, e.g. 800x600")} << QSize(0, 0);
        QTest::newRow("not a number")
            << QStringList{"--y", "ninety"} << false << 2 << ""
            << QStringList{refusal("--y takes a whole number, not \"ninety\"")} << QSize(0, 0);
        QTest::newRow("unknown option")
            << QStringList{"--colour"} << false << 2 << ""
            << QStringList{refusal("unknown option 'colour'")} << QSize(0, 0);
        // Works because runs() puts the output file first: --x is then the last argument, with
        // nothing after it to take as a value.
        QTest::newRow("no value") << QStringList{"--x"} << false << 2 << ""
                                  << QStringList{refusal("missing value after '--x'")}
                                  << QSize(0, 0);
        QTest::newRow("help") << QStringList{"--help"} << false << 0
                              << "Usage: " + screenshot + " [options] OUTPUT.png" << QStringList{}
                              << QSize(0, 0);
        // --version is answered before the sliders and the operand are looked at, so the valid --y
        // changes nothing.
        QTest::newRow("version") << QStringList{"--y", "90", "--version"} << false << 0
                                 << "meshalon-screenshot (Meshalon) " MESHALON_PROJECT_VERSION
                                 << QStringList{} << QSize(0, 0);
    }

    void runs() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QStringList, errors);
        QFETCH(QSize, picture);
        // A fresh directory for each row, so a picture left by another row cannot pass for this
        // one's.
        QTemporaryDir scratch;
        const QString file = scratch.filePath("window.png");
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!display) {
            environment.remove("DISPLAY");
            environment.remove("WAYLAND_DISPLAY");
        }
        // Where the toolkit wants it, so that it has nothing to say about it.
        QVERIFY(QDir(scratch.path()).mkdir("runtime"));
        // Owner only, as Qt warns about a runtime directory with other permissions, and a warning
        // would add a line to the errors compared below.
        QFile::setPermissions(scratch.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert("XDG_RUNTIME_DIR", scratch.filePath("runtime"));
        tool.setProcessEnvironment(environment);
        tool.start(screenshot, QStringList{file} + arguments);
        // Longer than the tool's two waits for frames together, 20 s each, so a view that does not
        // draw ends in the tool's own status, not in this timeout.
        QVERIFY2(tool.waitForFinished(60000), "meshalon-screenshot did not end within 60 s");
        // Checked before the status, because the exit code means nothing after a crash.
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), status);
        const QString standardOutput = QString::fromLocal8Bit(tool.readAllStandardOutput());
        // Only the first line is compared; with no output it is the empty string, as the rows with
        // an empty out expect.
        QCOMPARE(standardOutput.section('\n', 0, 0), out);
        if (picture.isEmpty())
            QCOMPARE(
                QString::fromLocal8Bit(tool.readAllStandardError()).split('\n', Qt::SkipEmptyParts),
                errors);
        // A missing file loads as a null image of size 0 x 0, which is what the refused rows
        // expect.
        QCOMPARE(QImage(file).size(), picture);
        // Catches what the size alone would miss: a file that exists but does not load as an image
        // also measures 0 x 0.
        QCOMPARE(QFile::exists(file), !picture.isEmpty());
    }

    // The operand is the one file to write: none or two are refused, with no display needed.
    void operands_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("complaint");
        QTest::newRow("none") << QStringList{} << "expected OUTPUT.png, got 0 arguments";
        // Relative names do no harm here: the count is refused before anything is written.
        QTest::newRow("two") << QStringList{"a.png", "b.png"}
                             << "expected OUTPUT.png, got 2 arguments";
    }

    void operands() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, complaint);
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        tool.setProcessEnvironment(environment);
        tool.start(screenshot, arguments);
        QVERIFY2(tool.waitForFinished(60000), "meshalon-screenshot did not end within 60 s");
        QCOMPARE(tool.exitCode(), 2);
        QCOMPARE(tool.readAllStandardOutput(), QByteArray());
        // Compared whole, so a second line or a missing final newline fails.
        QCOMPARE(QString::fromLocal8Bit(tool.readAllStandardError()), refusal(complaint) + "\n");
    }
};

// No GUI application is needed here: the windows belong to the started tool, and QImage reads a
// PNG without one.
QTEST_GUILESS_MAIN(ScreenshotTest)
#include "test_screenshot.moc"
