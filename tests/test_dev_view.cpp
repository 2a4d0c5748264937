// tools/dev.sh view and run, as a user runs them, on a display of its own: a refused model
// starts no viewer and leaves nothing behind; a good one appears on screen as its points,
// with the importer's options before or after it; another model redoes only the mesh's
// embedding and the link; two calls at once take turns; a build refuses an interrupted import
// and, racing imports, embeds one whole pair; without a display, or with nothing imported, no
// viewer is started.

#include "support/Pixels.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

namespace {

const QString sourceDir = QStringLiteral(MESHALON_SOURCE_DIR);
const QString buildDir = QStringLiteral(MESHALON_TEST_BUILD_DIR);
const QString devSh = sourceDir + "/tools/dev.sh";
// The folders every call shares, so that the importer and the viewer are built once.
const QString importBuild = buildDir + "/dev-view/import";
const QString viewBuild = buildDir + "/dev-view/view";
const QString viewMesh = viewBuild + "/mesh";
const QString importer = importBuild + "/tools/import/meshalon-import";

QString fixture(const QString& name) {
    return sourceDir + "/tools/import/tests/fixtures/" + name;
}

// The screen once red points have appeared on it; null if the process ended first.
QImage screenWithPoints(QProcess& process) {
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

// Whether the process runs the executable: dev.sh hands over to the viewer with exec. A
// viewer whose file was linked anew since it started runs "meshalon (deleted)".
bool runs(qint64 process, const QString& executable) {
    return QFile::symLinkTarget(QString("/proc/%1/exe").arg(process)).startsWith(executable);
}

QList<qint64> processesRunning(const QString& executable) {
    QList<qint64> found;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 process = name.toLongLong(&number);
        if (number && runs(process, executable))
            found << process;
    }
    return found;
}

// Waits until dev.sh has become the viewer; false if it ended first.
bool becomesViewer(QProcess& process, const QString& executable) {
    while (!runs(process.processId(), executable))
        if (process.waitForFinished(200))
            return false;
    return true;
}

ino_t inodeOf(const QString& path) {
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// tools/dev.sh with its build folders moved into the test's own; run's build/ is the
// importer's folder, which the viewer preset also builds.
struct DevSh {
    explicit DevSh(const QStringList& arguments, const QString& view = viewBuild,
                   const QString& import = importBuild, bool display = true) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("MESHALON_IMPORT_BUILD_DIR", import);
        environment.insert("MESHALON_VIEW_BUILD_DIR", view);
        environment.insert("MESHALON_BUILD_DIR", import);
        if (!display) {
            environment.remove("DISPLAY");
            environment.remove("WAYLAND_DISPLAY");
        }
        process.setProcessEnvironment(environment);
        process.start("bash", QStringList{devSh} + arguments);
        if (!process.waitForStarted())
            qFatal("cannot run tools/dev.sh");
    }

    ~DevSh() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished();
        }
    }

    bool finishes() { return process.waitForFinished(900000); }

    QStringList errorLines() {
        return QString::fromLocal8Bit(process.readAllStandardError())
            .split('\n', Qt::SkipEmptyParts);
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

// A flat, bumpy grid of side x side vertices: a pair far larger than the box's.
void writeGrid(const QString& path, int side) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray text;
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column)
            text += QByteArray("v ") + QByteArray::number(column) + ' ' + QByteArray::number(row) +
                    ' ' + QByteArray::number((row * column) % 3) + '\n';
    for (int row = 0; row + 1 < side; ++row)
        for (int column = 0; column + 1 < side; ++column) {
            const int corner = row * side + column + 1;
            text += "f " + QByteArray::number(corner) + ' ' + QByteArray::number(corner + 1) + ' ' +
                    QByteArray::number(corner + side) + '\n';
            text += "f " + QByteArray::number(corner + 1) + ' ' +
                    QByteArray::number(corner + side + 1) + ' ' +
                    QByteArray::number(corner + side) + '\n';
        }
    file.write(text);
}

// Both files of a pair, each as rcc stores an uncompressed file: its size, four bytes big
// endian, then its bytes.
bool holdsPair(const QByteArray& binary, const QString& folder) {
    for (const char* name : {"face-vertices.txt", "face-index.txt"}) {
        const QByteArray content = contentOf(folder + "/" + name);
        QByteArray stored(4, '\0');
        qToBigEndian<quint32>(quint32(content.size()), stored.data());
        if (content.isEmpty() || !binary.contains(stored + content))
            return false;
    }
    return true;
}

int linesIn(const QString& path) {
    return contentOf(path).count('\n');
}

} // namespace

class DevViewTest : public QObject {
    Q_OBJECT

private slots:
    // A missing model is seen before anything is built, here not even the importer.
    void refusedModelStartsNoViewer_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("importerBuilt");
        const QString empty = fixture("empty.obj");
        const QString missing = fixture("no-such-model.obj");
        QTest::newRow("empty") << empty << "meshalon-import: " + empty + ": is empty" << true;
        QTest::newRow("missing") << missing
                                 << devSh + ": " + missing + ": no such file; nothing was built"
                                 << false;
    }

    void refusedModelStartsNoViewer() {
        QFETCH(QString, model);
        QFETCH(QString, message);
        QFETCH(bool, importerBuilt);
        QTemporaryDir scratch;
        const QString view = scratch.filePath("view");
        const QString import = importerBuilt ? importBuild : scratch.filePath("import");
        DevSh run({"view", model}, view, import);
        QVERIFY(run.finishes());
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 1);
        const QStringList errors = run.errorLines();
        QVERIFY(!errors.isEmpty());
        QCOMPARE(errors.last(), message);
        QVERIFY2(!QDir(view).exists(), "a build folder was left for the next call");
        QCOMPARE(QDir(import).exists(), importerBuilt);
    }

    // The box's eight corners fall on four points of the view, its outermost rows and columns.
    void showsTheModelsPoints() {
        DevSh run({"view", fixture("box-quads.obj")});
        const QImage screen = screenWithPoints(run.process);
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
        DevSh run({"view", fixture("tower-z-up.stl")});
        QVERIFY2(!screenWithPoints(run.process).isNull(),
                 run.process.readAllStandardError().constData());
        const QString output = QString::fromLocal8Bit(run.process.readAllStandardOutput());
        // Ninja's steps of the viewer's build; the importer's has nothing to do.
        const QRegularExpression compiled("^\\[\\d+/\\d+\\] Building CXX object (.*)$",
                                          QRegularExpression::MultilineOption);
        QStringList objects;
        for (auto match = compiled.globalMatch(output); match.hasNext();)
            objects << match.next().captured(1);
        QCOMPARE(objects.size(), 1);
        QVERIFY2(objects.first().contains("meshalon_data_pass1"), qPrintable(objects.first()));
        QVERIFY(output.contains("Linking CXX executable meshalon"));
    }

    // The tower, 1 x 2 x 8 with z up, stands eight times as high as wide only when --up z
    // reached the importer; lying, it is twice as high as wide.
    void importerOptionsBeforeOrAfterTheModel_data() {
        QTest::addColumn<QStringList>("arguments");
        const QString tower = fixture("tower-z-up.stl");
        QTest::newRow("before") << QStringList{"--up", "z", tower};
        QTest::newRow("after") << QStringList{tower, "--up", "z"};
        QTest::newRow("joined") << QStringList{"--up=z", tower};
        QTest::newRow("around the model") << QStringList{"--fit", "view", tower, "--up", "z"};
    }

    void importerOptionsBeforeOrAfterTheModel() {
        QFETCH(QStringList, arguments);
        DevSh run(QStringList{"view"} + arguments);
        const QImage screen = screenWithPoints(run.process);
        QVERIFY2(!screen.isNull(), run.process.readAllStandardError().constData());
        // The view is wider than high, so that eight to one in the model is more on screen.
        const QRect tower = Pixels(screen).redBounds;
        QVERIFY2(tower.height() > 4 * tower.width(),
                 qPrintable(QString("points span %1 x %2").arg(tower.width()).arg(tower.height())));
    }

    // Whatever the importer does without importing MODEL, dev.sh ends with its status.
    void nothingImportedStartsNoViewer_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        const QString box = fixture("box-quads.obj");
        QTest::newRow("--help after MODEL") << QStringList{box, "--help"} << 0 << "Usage:";
        QTest::newRow("-h before MODEL") << QStringList{"-h", box} << 0 << "Usage:";
        QTest::newRow("--help alone") << QStringList{"--help"} << 0 << "Usage:";
        QTest::newRow("bad option") << QStringList{box, "--up", "q"} << 2 << "";
        QTest::newRow("abbreviated option") << QStringList{"--u", "z", box} << 2 << "";
        QTest::newRow("option without MODEL") << QStringList{"--up", "z"} << 2 << "";
    }

    void nothingImportedStartsNoViewer() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        const QString vertices = viewMesh + "/face-vertices.txt";
        const ino_t before = inodeOf(vertices);
        QVERIFY2(before != 0, "the view build holds no mesh yet");
        DevSh run(QStringList{"view"} + arguments);
        QVERIFY(run.finishes());
        QCOMPARE(run.process.exitCode(), status);
        QVERIFY(QString::fromLocal8Bit(run.process.readAllStandardOutput()).contains(output));
        QCOMPARE(inodeOf(vertices), before);
        QVERIFY(processesRunning(viewBuild + "/meshalon").isEmpty());
    }

    // The build is done; the one line says what is missing, and nothing is left running.
    void noDisplayEndsWithOneLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("viewer");
        QTest::newRow("run") << QStringList{"run"} << importBuild + "/meshalon";
        QTest::newRow("view") << QStringList{"view", fixture("box-quads.obj")}
                              << viewBuild + "/meshalon";
    }

    void noDisplayEndsWithOneLine() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, viewer);
        DevSh run(arguments, viewBuild, importBuild, false);
        QVERIFY2(run.finishes(), "dev.sh did not end without a display");
        QCOMPARE(run.process.exitCode(), 1);
        QCOMPARE(run.errorLines(),
                 QStringList{devSh +
                             ": no display to show the viewer's window on (neither DISPLAY nor "
                             "WAYLAND_DISPLAY is set): run this from a desktop session, or on a "
                             "virtual display with xvfb-run -a " +
                             devSh + " " + arguments.join(' ')});
        QVERIFY(QFile::exists(viewer));
        QVERIFY(processesRunning(viewer).isEmpty());
    }

    // One waits for the other's build, then both viewers run.
    void twoViewsAtOnceTakeTurns() {
        const QString viewer = viewBuild + "/meshalon";
        DevSh first({"view", fixture("box-quads.obj")});
        DevSh second({"view", fixture("tower-z-up.stl"), "--up", "z"});
        QVERIFY2(becomesViewer(first.process, viewer),
                 first.process.readAllStandardError().constData());
        QVERIFY2(becomesViewer(second.process, viewer),
                 second.process.readAllStandardError().constData());
        // What they printed while building is still in their pipes.
        QTest::qWait(500);
        const QString waited = "another " + devSh + " view is building in " + viewBuild;
        const int waiting =
            int(QString::fromLocal8Bit(first.process.readAllStandardOutput()).contains(waited)) +
            int(QString::fromLocal8Bit(second.process.readAllStandardOutput()).contains(waited));
        QCOMPARE(waiting, 1);
    }

    // A journal in the folder says an import was cut off between its renames.
    void buildRefusesAnInterruptedImport() {
        const QString journal = viewMesh + "/.meshalon-import-journal";
        struct Removed {
            QString path;
            ~Removed() { QFile::remove(path); }
        } removed{journal};
        QVERIFY(QFile(journal).open(QIODevice::WriteOnly));
        QProcess build;
        build.setProcessChannelMode(QProcess::MergedChannels);
        build.start("cmake", {"--build", viewBuild, "--target", "meshalon"});
        QVERIFY(build.waitForFinished(600000));
        const QString output = QString::fromLocal8Bit(build.readAll()).simplified();
        QVERIFY(build.exitCode() != 0);
        QVERIFY2(output.contains("The mesh folder " + viewMesh +
                                 " is in the middle of an interrupted import"),
                 qPrintable(output));
    }

    // Imports of a small and a large model, one after the other, into the folder the viewer is
    // built from, all through each build: every build succeeds, holds one of the two pairs
    // whole, and its viewer shows it.
    void buildRacingImportsEmbedsOneWholePair() {
        QTemporaryDir scratch;
        const QString grid = scratch.filePath("grid.obj");
        writeGrid(grid, 60);
        const QStringList models = {fixture("box-quads.obj"), grid};
        QStringList pairs;
        for (const QString& model : models) {
            pairs << scratch.filePath(QString("pair-%1").arg(pairs.size()));
            QCOMPARE(QProcess::execute(importer, {model, pairs.last()}), 0);
        }
        QVERIFY(contentOf(pairs[0] + "/face-index.txt").size() * 100 <
                contentOf(pairs[1] + "/face-index.txt").size());

        const QString stop = scratch.filePath("stop");
        const QString imported = scratch.filePath("imported");
        QProcess imports;
        imports.start("bash", {"-c",
                               "until [ -e \"$4\" ]; do \"$0\" \"$1\" \"$3\" && echo >>\"$5\" && "
                               "\"$0\" \"$2\" \"$3\" && echo >>\"$5\" || exit; done >/dev/null",
                               importer, models[0], models[1], viewMesh, stop, imported});
        QVERIFY(imports.waitForStarted());
        // A build finds the pair it embedded last about every other time, and does nothing.
        int raced = 0;
        for (int round = 0; round < 80 && raced < 4; ++round) {
            const int importsBefore = linesIn(imported);
            QProcess build;
            build.setProcessChannelMode(QProcess::MergedChannels);
            build.start("cmake", {"--build", viewBuild, "--target", "meshalon"});
            QVERIFY(build.waitForFinished(600000));
            const QByteArray output = build.readAll();
            QVERIFY2(build.exitCode() == 0, output.constData());
            if (!output.contains("Embedding the mesh"))
                continue;
            // A new pair landed while this build ran: a slow (sanitized) importer lands fewer.
            if (linesIn(imported) > importsBefore)
                ++raced;

            const QByteArray binary = contentOf(viewBuild + "/meshalon");
            QVERIFY2(holdsPair(binary, pairs[0]) != holdsPair(binary, pairs[1]),
                     "the viewer holds neither pair whole");
            QProcess viewer;
            viewer.start(viewBuild + "/meshalon", QStringList());
            QVERIFY2(!screenWithPoints(viewer).isNull(), "the viewer did not show its mesh");
            viewer.terminate();
            QVERIFY(viewer.waitForFinished());
        }
        QCOMPARE(raced, 4);
        QFile(stop).open(QIODevice::WriteOnly);
        QVERIFY(imports.waitForFinished(60000));
        QCOMPARE(imports.exitCode(), 0);
    }
};

QTEST_MAIN(DevViewTest)
#include "test_dev_view.moc"
