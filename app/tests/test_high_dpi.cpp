// High-DPI desktops: the window has the pixels of the Qt 5 build on either toolkit. Qt 5 scales
// for the screen only when asked to and rounds that factor; Qt 6 would scale a 192 dpi desktop
// by 2 unasked and a 120 dpi one by 1.25. Each case sets the X server's Xft.dpi (the DPI a
// desktop announces) and starts meshalon-screenshot, which starts the window as the program
// does, and reads the picture back: its size in device pixels and where the head lies.
// The test runs on an X server of its own, which keeps the resource between clients.

#include "tests/support/Pixels.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString screenshot = QStringLiteral(MESHALON_SCREENSHOT);

constexpr int xrdbTimeoutMs = 10000;
constexpr int screenshotTimeoutMs = 60000;

// Empty when the desktop's DPI is set, else what went wrong.
QString setDesktopDpi(int dpi) {
    QProcess xrdb;
    xrdb.start("xrdb", {"-nocpp", "-merge"});
    if (!xrdb.waitForStarted(xrdbTimeoutMs))
        return "xrdb did not start: " + xrdb.errorString();
    xrdb.write(QString("Xft.dpi: %1\n").arg(dpi).toLatin1());
    xrdb.closeWriteChannel();
    if (!xrdb.waitForFinished(xrdbTimeoutMs)) {
        xrdb.kill();
        xrdb.waitForFinished(xrdbTimeoutMs);
        return QString("xrdb did not finish within %1 s").arg(xrdbTimeoutMs / 1000);
    }
    return xrdb.exitCode() == 0 ? QString() : QString("xrdb ended with %1").arg(xrdb.exitCode());
}

// The variables of a case on top of this process's, with every scaling variable of either
// toolkit taken away first.
QProcessEnvironment environmentWith(const QStringList& variables) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"QT_SCALE_FACTOR", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
          "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_FONT_DPI"})
        environment.remove(name);
    for (const QString& variable : variables)
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
    return environment;
}

} // namespace

class HighDpiTest : public QObject {
    Q_OBJECT

private slots:
    void scalesAsQt5Does_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QSize>("size"); // of the picture, in device pixels
        QTest::addColumn<QRect>("head"); // the red points' bounds
        QTest::addColumn<int>("slack");  // rows the head's bottom may end above head's

        // The view starts below the window's margin, which follows the font's DPI; the head
        // spans 23.5 % to 76.5 % of the view's width and all of its height. The controls below
        // the view are one text line high, which Qt 6 measures one pixel lower, so that the
        // view, and the head with it, may end one (scaled) row further down than on Qt 5.
        const auto row = [](const char* name, int dpi, const QStringList& variables, QSize size,
                            QPoint topLeft, QPoint bottomRight, int slack) {
            QTest::newRow(name) << dpi << variables << size << QRect(topLeft, bottomRight) << slack;
        };
        row("96 dpi", 96, {}, {800, 600}, {186, 9}, {613, 480}, 1);
        row("192 dpi, not asked to scale", 192, {}, {800, 600}, {191, 18}, {608, 367}, 1);
        row("120 dpi, the screen's factor asked for and rounded to 1", 120,
            {"QT_AUTO_SCREEN_SCALE_FACTOR=1"}, {800, 600}, {188, 11}, {612, 457}, 1);
        row("QT_SCALE_FACTOR=2", 96, {"QT_SCALE_FACTOR=2"}, {1600, 1200}, {373, 18}, {1226, 961},
            2);
        row("QT_SCALE_FACTOR=1.5, not rounded", 96, {"QT_SCALE_FACTOR=1.5"}, {1200, 900}, {280, 14},
            {920, 721}, 2);
    }

    void scalesAsQt5Does() {
        QFETCH(int, dpi);
        QFETCH(QStringList, variables);
        QFETCH(QSize, size);
        QFETCH(QRect, head);
        QFETCH(int, slack);
        const QString notSet = setDesktopDpi(dpi);
        QVERIFY2(notSet.isEmpty(), qPrintable(notSet));
        QTemporaryDir folder;
        const QString picture = folder.filePath("window.png");
        QProcess process;
        process.setProcessEnvironment(environmentWith(variables));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(screenshot, {picture});
        if (!process.waitForFinished(screenshotTimeoutMs)) {
            process.kill();
            process.waitForFinished(screenshotTimeoutMs);
            QFAIL(qPrintable(QString("%1 did not write %2 within %3 s")
                                 .arg(screenshot, picture)
                                 .arg(screenshotTimeoutMs / 1000)));
        }
        QCOMPARE(process.exitCode(), 0);

        const QImage image(picture);
        QCOMPARE(image.size(), size);
        const Pixels pixels(image);
        const QRect drawn = pixels.redBounds;
        QCOMPARE(drawn.left(), head.left());
        QCOMPARE(drawn.top(), head.top());
        QCOMPARE(drawn.right(), head.right());
        QVERIFY2(drawn.bottom() >= head.bottom() - slack && drawn.bottom() <= head.bottom(),
                 qPrintable(QString("the head ends on row %1").arg(drawn.bottom())));
    }
};

QTEST_GUILESS_MAIN(HighDpiTest)
#include "test_high_dpi.moc"
