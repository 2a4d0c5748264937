// tools/dev.sh view, run as a user runs it, on a display of its own: a refused model starts no
// viewer and leaves nothing behind; a good one appears on screen as its points; another model
// after it redoes only the mesh's embedding and the link.

#include "support/Pixels.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString sourceDir = QStringLiteral(MESHALON_SOURCE_DIR);
const QString buildDir = QStringLiteral(MESHALON_TEST_BUILD_DIR);

QString fixture(const QString& name) {
    return sourceDir + "/tests/fixtures/import/" + name;
}

// dev.sh view MODEL with its build folders moved into the test's own.
struct DevView {
    DevView(const QString& model, const QString& viewBuild) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("MESHALON_IMPORT_BUILD_DIR", buildDir + "/dev-view/import");
        environment.insert("MESHALON_VIEW_BUILD_DIR", viewBuild);
        process.setProcessEnvironment(environment);
        process.start("bash", {sourceDir + "/tools/dev.sh", "view", model});
        if (!process.waitForStarted())
            qFatal("cannot run tools/dev.sh");
    }

    ~DevView() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished();
        }
    }

    // The screen once red points have appeared on it; null if dev.sh ended first.
    QImage screenWithPoints() {
        for (;;) {
            if (process.waitForFinished(500))
                return {};
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            if (Pixels(screen).red > 0) {
                // One more frame, so that every point of it is on screen.
                QTest::qWait(200);
                return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            }
        }
    }

    QProcess process;
};

bool redNear(const QImage& image, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (image.valid(x + dx, y + dy) && image.pixel(x + dx, y + dy) == qRgb(255, 0, 0))
                return true;
    return false;
}

} // namespace

class DevViewTest : public QObject {
    Q_OBJECT

private slots:
    void refusedModelStartsNoViewer_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << fixture("empty.obj") << "is empty";
        QTest::newRow("missing") << fixture("no-such-model.obj")
                                 << "cannot open: No such file or directory";
    }

    void refusedModelStartsNoViewer() {
        QFETCH(QString, model);
        QFETCH(QString, reason);
        QTemporaryDir scratch;
        const QString viewBuild = scratch.filePath("view");
        DevView run(model, viewBuild);
        QVERIFY(run.process.waitForFinished(600000));
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QVERIFY(run.process.exitCode() != 0);
        const QStringList errors = QString::fromLocal8Bit(run.process.readAllStandardError())
                                       .split('\n', Qt::SkipEmptyParts);
        QVERIFY(!errors.isEmpty());
        QCOMPARE(errors.last(), "meshalon-import: " + model + ": " + reason);
        QVERIFY2(!QDir(viewBuild).exists(), "a build folder was left for the next call");
    }

    // The box's eight corners fall on four points of the view, its outermost rows and columns.
    void showsTheModelsPoints() {
        DevView run(fixture("box-quads.obj"), buildDir + "/dev-view/view");
        const QImage screen = run.screenWithPoints();
        QVERIFY2(!screen.isNull(), run.process.readAllStandardError().constData());
        const Pixels frame(screen);
        const QRect box = frame.redBounds;
        QVERIFY2(box.width() > 300 && box.height() > 300,
                 qPrintable(QString("points span %1 x %2").arg(box.width()).arg(box.height())));
        for (const QPoint& corner :
             {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
            QVERIFY2(redNear(screen, corner.x(), corner.y()),
                     qPrintable(QString("no point at %1,%2").arg(corner.x()).arg(corner.y())));
    }

    void anotherModelRedoesOnlyTheEmbeddingAndTheLink() {
        DevView run(fixture("box.stl"), buildDir + "/dev-view/view");
        QVERIFY2(!run.screenWithPoints().isNull(), run.process.readAllStandardError().constData());
        const QString output = QString::fromLocal8Bit(run.process.readAllStandardOutput());
        // Ninja's steps of the viewer's build; the importer's has nothing to do.
        const QRegularExpression compiled("^\\[\\d+/\\d+\\] Building CXX object (.*)$",
                                          QRegularExpression::MultilineOption);
        QStringList objects;
        for (auto match = compiled.globalMatch(output); match.hasNext();)
            objects << match.next().captured(1);
        QCOMPARE(objects.size(), 1);
        QVERIFY2(objects.first().contains("rcc_object_meshalon_data"), qPrintable(objects.first()));
        QVERIFY(output.contains("Linking CXX executable meshalon"));
    }
};

QTEST_MAIN(DevViewTest)
#include "test_dev_view.moc"
