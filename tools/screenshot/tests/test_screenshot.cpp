// meshalon-screenshot's --size: the picture is of the size asked for, and a size the window
// cannot take is refused in one line instead of being written at another size.

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString screenshot = QStringLiteral(MESHALON_SCREENSHOT);

} // namespace

class ScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    // The last line on standard error for a refusal (none is checked where the picture is
    // written, beside the program's own log), and the picture's size (0 x 0: none).
    void sizes_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QSize>("picture");
        QTest::newRow("start-up size") << QStringList{} << 0 << "" << QSize(800, 600);
        QTest::newRow("the minimum")
            << QStringList{"--size", "800x600"} << 0 << "" << QSize(800, 600);
        QTest::newRow("larger") << QStringList{"--size", "1000x700"} << 0 << "" << QSize(1000, 700);
        QTest::newRow("narrower")
            << QStringList{"--size", "400x300"} << 2
            << "meshalon-screenshot: --size 400x300 is below the window's minimum 800x600"
            << QSize(0, 0);
        QTest::newRow("lower by a pixel")
            << QStringList{"--size", "800x599"} << 2
            << "meshalon-screenshot: --size 800x599 is below the window's minimum 800x600"
            << QSize(0, 0);
        QTest::newRow("not a size")
            << QStringList{"--size", "800"} << 2
            << "meshalon-screenshot: --size wants WxH, e.g. 800x600" << QSize(0, 0);
    }

    void sizes() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, line);
        QFETCH(QSize, picture);
        QTemporaryDir scratch;
        const QString file = scratch.filePath("window.png");
        QProcess tool;
        tool.start(screenshot, arguments + QStringList{file});
        QVERIFY2(tool.waitForFinished(120000), "meshalon-screenshot did not end within 120 s");
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), status);
        const QStringList errors =
            QString::fromLocal8Bit(tool.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        if (!line.isEmpty())
            QCOMPARE(errors.last(), line);
        QCOMPARE(QImage(file).size(), picture);
        QCOMPARE(QFile::exists(file), status == 0);
    }
};

QTEST_GUILESS_MAIN(ScreenshotTest)
#include "test_screenshot.moc"
