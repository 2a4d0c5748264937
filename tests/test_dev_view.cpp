// tools/dev.sh view and run, as a user runs them, on a display of its own: a command line it
// does not take is refused in one line naming the word, before anything is configured or built,
// and --help answers at once and starts nothing; view uses the importer built already; a refused
// model or option ends with the importer's own words, in the terms of view's user, and status,
// starts no viewer and leaves nothing behind; a good one appears on screen as its points,
// with the importer's options before or after it, and the README's example as thousands of
// them; another model redoes only the mesh's embedding and the link; two calls at once take
// turns, and one refused leaves the build of one before it; a build, racing imports, embeds one
// whole pair; without a display, or with nothing imported, no viewer is started.

#include "tests/support/Pixels.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString sourceDir = QStringLiteral(MESHALON_SOURCE_DIR);
const QString buildDir = QStringLiteral(MESHALON_TEST_BUILD_DIR);
const QString devSh = sourceDir + "/tools/dev.sh";
// The folders every call shares, so that the importer and the viewer are built once: run's
// build/, where view builds its importer, and view's own.
const QString importBuild = buildDir + "/dev-view/import";
const QString viewBuild = buildDir + "/dev-view/view";
// Not viewBuild/mesh, the build's folder of the mesh/ library.
const QString viewMesh = viewBuild + "/imported-mesh";
const QString importer = importBuild + "/tools/import/meshalon-import";
const QString viewProgram = viewBuild + "/meshalon";

QString fixture(const QString& name) {
    return sourceDir + "/tools/import/tests/fixtures/" + name;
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

// A call that builds the importer and a viewer from nothing, under the sanitizers, takes a few
// minutes; a viewer that runs shows its first frame within seconds. A command line refused, and
// a --help, before anything is configured or built, within seconds: a call that goes on instead
// fails its row then, rather than building for minutes or starting what never ends.
constexpr int buildLimitMs = 480000;
constexpr int drawLimitMs = 60000;
constexpr int refusalLimitMs = 30000;

// Waits until the process has become the viewer; the empty string, or what went wrong.
QString becomeViewer(QProcess& process, const QString& executable) {
    const QDeadlineTimer building(buildLimitMs);
    while (!runs(process.processId(), executable)) {
        if (process.waitForFinished(200))
            return QString("it ended with status %1 before it started %2: %3")
                .arg(process.exitCode())
                .arg(executable, QString::fromLocal8Bit(process.readAllStandardError()));
        if (building.hasExpired())
            return QString("it did not start %1 within %2 s")
                .arg(executable)
                .arg(buildLimitMs / 1000);
    }
    return {};
}

// The screen once red points have appeared on it, or why there is none.
struct Sighting {
    QImage screen;
    QString failure;
};

Sighting screenWithPoints(QProcess& process, const QString& executable) {
    const QString failure = becomeViewer(process, executable);
    if (!failure.isEmpty())
        return {{}, failure};
    const QDeadlineTimer drawing(drawLimitMs);
    while (!drawing.hasExpired()) {
        if (process.waitForFinished(500))
            return {{},
                    QString("the viewer ended with status %1 before it showed red points")
                        .arg(process.exitCode())};
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        if (Pixels(screen).red > 0) {
            // One more frame, so that every point of it is on screen.
            QTest::qWait(200);
            return {QGuiApplication::primaryScreen()->grabWindow(0).toImage(), {}};
        }
    }
    return {{},
            QString("no red points on the screen within %1 s of the viewer's start")
                .arg(drawLimitMs / 1000)};
}

ino_t inodeOf(const QString& path) {
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// tools/dev.sh's environment with its build folders moved into the test's own; run's build/
// is the importer's folder.
QProcessEnvironment environmentWith(const QString& view, const QString& import, bool display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MESHALON_VIEW_BUILD_DIR", view);
    environment.insert("MESHALON_BUILD_DIR", import);
    if (!display) {
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
    }
    return environment;
}

struct DevSh {
    explicit DevSh(const QStringList& arguments, const QString& view = viewBuild,
                   const QString& import = importBuild, bool display = true)
        : DevSh(arguments, environmentWith(view, import, display)) {}

    // In a session of its own (setsid runs bash in its place), so that what it started, a build
    // or a viewer, ends with it when a test gives up on it.
    DevSh(const QStringList& arguments, const QProcessEnvironment& environment) {
        process.setProcessEnvironment(environment);
        process.start("setsid", QStringList{"bash", devSh} + arguments);
        if (!process.waitForStarted())
            qFatal("cannot run tools/dev.sh");
    }

    ~DevSh() {
        if (process.state() != QProcess::NotRunning) {
            ::kill(-pid_t(process.processId()), SIGTERM);
            process.waitForFinished();
        }
    }

    bool finishes(int limitMs = buildLimitMs) { return process.waitForFinished(limitMs); }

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
    // The importer every call shares, built as a first view builds it; --version is the
    // importer's, and imports nothing.
    void initTestCase() {
        QTemporaryDir scratch;
        DevSh run({"view", "--version"}, scratch.filePath("view"));
        QVERIFY2(run.finishes(), "dev.sh view --version did not end");
        QCOMPARE(run.process.exitCode(), 0);
        QVERIFY2(QString::fromLocal8Bit(run.process.readAllStandardOutput())
                     .split('\n')
                     .contains("meshalon-import (Meshalon) " MESHALON_PROJECT_VERSION),
                 "no version of the importer's");
        QVERIFY(QFile::exists(importer));
        QVERIFY2(!QDir(scratch.filePath("view")).exists(), "a build folder was left");
    }

    // Each command line that dev.sh does not take, and each --help: the one line (the first on
    // standard output for --help, the only one on standard error otherwise) and the status. DEV
    // stands for dev.sh and SCRATCH for the test's folder. Nothing is started, and no build
    // folder is made but those of the variables in "made".
    void refusesWhatItDoesNotKnow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("unmakeable"); // a folder variable set to below a file
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<int>("limitMs"); // the most it may take
        const QString usage = "usage: [MESHALON_QT=5|6] DEV COMMAND [ARGUMENTS]";
        const QString viewUsage = "usage: DEV view [IMPORTER OPTIONS] MODEL [IMPORTER OPTIONS]";
        const QString box = fixture("box-quads.obj");
        const QString cannotMake =
            "DEV: cannot make the build folder SCRATCH/file/folder: Not a directory";
        const QStringList none;
        QTest::newRow("no command")
            << none << "" << 2 << usage + "; try 'DEV --help'" << none << refusalLimitMs;
        QTest::newRow("unknown command")
            << QStringList{"tset"} << "" << 2 << "DEV: unknown command 'tset'; try 'DEV --help'"
            << none << refusalLimitMs;
        QTest::newRow("--help") << QStringList{"--help"} << "" << 0 << usage << none
                                << refusalLimitMs;
        QTest::newRow("-h") << QStringList{"-h"} << "" << 0 << usage << none << refusalLimitMs;
        QTest::newRow("--version")
            << QStringList{"--version"} << "" << 0 << "dev.sh (Meshalon) " MESHALON_PROJECT_VERSION
            << none << refusalLimitMs;
        QTest::newRow("run --help") << QStringList{"run", "--help"} << "" << 0 << "usage: DEV run"
                                    << none << refusalLimitMs;
        QTest::newRow("run with an argument")
            << QStringList{"run", "gui"} << "" << 2
            << "DEV: run: unexpected argument 'gui'; try 'DEV run --help'" << none
            << refusalLimitMs;
        QTest::newRow("run with an option")
            << QStringList{"run", "--fullscreen"} << "" << 2
            << "DEV: run: unknown option '--fullscreen'; try 'DEV run --help'" << none
            << refusalLimitMs;
        QTest::newRow("test --help") << QStringList{"test", "--help"} << "" << 0
                                     << "usage: DEV test [GROUP...]" << none << refusalLimitMs;
        QTest::newRow("test GROUP -h") << QStringList{"test", "gui", "-h"} << "" << 0
                                       << "usage: DEV test [GROUP...]" << none << refusalLimitMs;
        QTest::newRow("test with an option")
            << QStringList{"test", "--verbose"} << "" << 2
            << "DEV: test: unknown option '--verbose'; try 'DEV test --help'" << none
            << refusalLimitMs;
        // The groups are ctest's labels, as the build declares them, judged before anything
        // is configured. A group is a whole label, not a part of one.
        QTest::newRow("test of a part of a group's name")
            << QStringList{"test", "mes"} << "" << 2
            << "DEV: unknown test group 'mes'; the groups are: bench-smoke gui import mesh "
               "packaging"
            << none << refusalLimitMs;
        QTest::newRow("test of an unknown group")
            << QStringList{"test", "gui", "guii"} << "" << 2
            << "DEV: unknown test group 'guii'; the groups are: bench-smoke gui import mesh "
               "packaging"
            << none << refusalLimitMs;
        // The two groups that other commands run.
        QTest::newRow("test of the soak")
            << QStringList{"test", "mesh", "soak"} << "" << 2
            << "DEV: test: the soak tests run with 'DEV soak'; try 'DEV test --help'" << none
            << refusalLimitMs;
        QTest::newRow("test of the fuzz seeds")
            << QStringList{"test", "fuzz-seeds"} << "" << 2
            << "DEV: test: the fuzz-seeds tests are the fuzz build's: 'DEV fuzz' builds it in "
               "SCRATCH/fuzz, where 'ctest -L fuzz-seeds' runs them; try 'DEV test --help'"
            << none << refusalLimitMs;
        // With no importer built yet, at once.
        QTest::newRow("view --help")
            << QStringList{"view", "--help"} << "" << 0 << viewUsage << none << refusalLimitMs;
        QTest::newRow("view MODEL -h")
            << QStringList{"view", box, "-h"} << "" << 0 << viewUsage << none << refusalLimitMs;
        QTest::newRow("view alone")
            << QStringList{"view"} << "" << 2 << viewUsage + "; try 'DEV view --help'" << none
            << refusalLimitMs;
        QTest::newRow("sanitize --help") << QStringList{"sanitize", "--help"} << "" << 0
                                         << "usage: DEV sanitize" << none << refusalLimitMs;
        QTest::newRow("sanitize with a group")
            << QStringList{"sanitize", "gui"} << "" << 2
            << "DEV: sanitize: unexpected argument 'gui'; try 'DEV sanitize --help'" << none
            << refusalLimitMs;
        QTest::newRow("fuzz --help")
            << QStringList{"fuzz", "--help"} << "" << 0 << "usage: DEV fuzz [SECONDS [NAME...]]"
            << none << refusalLimitMs;
        QTest::newRow("fuzz for no number")
            << QStringList{"fuzz", "1m"} << "" << 2
            << "DEV: fuzz: SECONDS is '1m', not a whole number; try 'DEV fuzz --help'" << none
            << refusalLimitMs;
        QTest::newRow("fuzz for no time")
            << QStringList{"fuzz", "0"} << "" << 2
            << "DEV: fuzz: SECONDS is '0'; it must be 1 or more; try 'DEV fuzz --help'" << none
            << refusalLimitMs;
        QTest::newRow("fuzz with an option")
            << QStringList{"fuzz", "60", "-jobs=4"} << "" << 2
            << "DEV: fuzz: unknown option '-jobs=4'; try 'DEV fuzz --help'" << none
            << refusalLimitMs;
        // The fuzzers as the source declares them, before any is built.
        QTest::newRow("fuzz of an unknown fuzzer")
            << QStringList{"fuzz", "5", "loader", "nosuch"} << "" << 2
            << "DEV: no fuzzer 'nosuch'; the fuzzers are: differential import loader scene wire"
            << none << refusalLimitMs;
        QTest::newRow("soak --help") << QStringList{"soak", "--help"} << "" << 0
                                     << "usage: DEV soak" << none << refusalLimitMs;
        QTest::newRow("soak with an argument")
            << QStringList{"soak", "10"} << "" << 2
            << "DEV: soak: unexpected argument '10'; try 'DEV soak --help'" << none
            << refusalLimitMs;
        QTest::newRow("run's folder") << QStringList{"run"} << "MESHALON_BUILD_DIR" << 1
                                      << cannotMake << none << refusalLimitMs;
        QTest::newRow("test's folder") << QStringList{"test", "mesh"} << "MESHALON_BUILD_DIR" << 1
                                       << cannotMake << none << refusalLimitMs;
        QTest::newRow("the importer's folder") << QStringList{"view", box} << "MESHALON_BUILD_DIR"
                                               << 1 << cannotMake << none << refusalLimitMs;
        // The importer's folder is made first, so that a refusal of it leaves no view folder.
        QTest::newRow("the view's folder")
            << QStringList{"view", box} << "MESHALON_VIEW_BUILD_DIR" << 1 << cannotMake
            << QStringList{"MESHALON_BUILD_DIR"} << refusalLimitMs;
    }

    void refusesWhatItDoesNotKnow() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, unmakeable);
        QFETCH(int, status);
        QFETCH(QString, line);
        QFETCH(QStringList, made);
        QFETCH(int, limitMs);
        QTemporaryDir scratch;
        QVERIFY(QFile(scratch.filePath("file")).open(QIODevice::WriteOnly));
        const QMap<QString, QString> folders = {
            {"MESHALON_BUILD_DIR", scratch.filePath("build")},
            {"MESHALON_SANITIZE_BUILD_DIR", scratch.filePath("sanitize")},
            {"MESHALON_FUZZ_BUILD_DIR", scratch.filePath("fuzz")},
            {"MESHALON_VIEW_BUILD_DIR", scratch.filePath("view")}};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto folder = folders.cbegin(); folder != folders.cend(); ++folder)
            environment.insert(folder.key(), folder.value());
        if (!unmakeable.isEmpty())
            environment.insert(unmakeable, scratch.filePath("file/folder"));
        DevSh run(arguments, environment);
        if (!run.finishes(limitMs))
            QFAIL(qPrintable(
                QString("dev.sh %1 did not end within %2 s, as a refusal would; it "
                        "went on, printing: %3")
                    .arg(arguments.join(' '))
                    .arg(limitMs / 1000)
                    .arg(QString::fromLocal8Bit(run.process.readAllStandardOutput().right(400))
                             .simplified())));
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), status);
        const QString expected =
            QString(line).replace("DEV", devSh).replace("SCRATCH", scratch.path());
        const QString output = QString::fromLocal8Bit(run.process.readAllStandardOutput());
        if (status == 0) {
            QCOMPARE(output.section('\n', 0, 0), expected);
            QCOMPARE(run.errorLines(), QStringList());
        } else {
            QCOMPARE(run.errorLines(), QStringList{expected});
            // Before anything is configured or built.
            QCOMPARE(output, QString());
        }
        // ctest's first words: no test ran.
        QVERIFY2(!output.contains("Test project"), qPrintable(output));
        for (auto folder = folders.cbegin(); folder != folders.cend(); ++folder)
            QVERIFY2(QDir(folder.value()).exists() == made.contains(folder.key()),
                     qPrintable(folder.key() +
                                (made.contains(folder.key()) ? " was not made" : " was made")));
        QVERIFY(processesRunning(viewProgram).isEmpty());
    }

    // With no importer built, view's --help says where the options are, and builds none to
    // print them: no build folder is made.
    void viewHelpBuildsNothing() {
        QTemporaryDir scratch;
        const QString build = scratch.filePath("build");
        DevSh run({"view", "--help"}, scratch.filePath("view"), build);
        QVERIFY2(run.finishes(refusalLimitMs), "dev.sh view --help did not end within seconds");
        QCOMPARE(run.process.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(run.process.readAllStandardOutput());
        QVERIFY2(said.endsWith("The importer's options are listed here once it is built in " +
                               build +
                               " (the first\nview builds it); its man page, made there when "
                               "the build is configured, has them too:\nman -l " +
                               build + "/packaging/man/meshalon-import.1\n"),
                 qPrintable(said));
        QVERIFY2(!said.contains("OUTPUT_DIR"), qPrintable(said));
        QCOMPARE(run.errorLines(), QStringList());
        QCOMPARE(QDir(scratch.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    // view leaves every argument to the importer, which judges them: its own lines and status
    // come through as they are, whatever the word at fault (MODEL, an option or its value), in
    // the terms of the user of view, who typed MODEL alone; the importer built already, nothing
    // is built or configured before them. DEV stands for dev.sh, VIEW for the view's folder.
    void importerRefusalPassesThrough_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        const QString box = fixture("box-quads.obj");
        const QString empty = fixture("empty.obj");
        const QString missing = fixture("no-such-model.obj");
        const QString left = "; VIEW/imported-mesh is left as it was";
        const QString help = "; try 'DEV view --help'";
        QTest::newRow("empty model")
            << QStringList{empty} << 1 << "meshalon-import: " + empty + ": is empty" + left;
        QTest::newRow("missing model")
            << QStringList{missing} << 1
            << "meshalon-import: " + missing + ": cannot open: No such file or directory" + left;
        QTest::newRow("mistyped option") << QStringList{"--fti", "sphere", box} << 2
                                         << "meshalon-import: unknown option --fti" + help;
        QTest::newRow("unknown letter")
            << QStringList{"-u", "z", box} << 2 << "meshalon-import: unknown option -u" + help;
        QTest::newRow("wrong value")
            << QStringList{"--up", "q", box} << 2
            << "meshalon-import: --up takes x, y, z, -x, -y or -z, not \"q\"" + help;
        QTest::newRow("option without its value")
            << QStringList{box, "--fit"} << 2 << "meshalon-import: --fit needs a value" + help;
        // The arguments the user typed, counted and named: not the folder view adds.
        QTest::newRow("two models")
            << QStringList{"a.stl", "b.stl"} << 2
            << "meshalon-import: expected MODEL, got 2 arguments: \"a.stl\" and \"b.stl\"" + help;
        QTest::newRow("options without the model")
            << QStringList{"--fit", "sphere"} << 2
            << "meshalon-import: expected MODEL, got none" + help;
        QTest::newRow("two models after the options' end")
            << QStringList{"--up", "z", "--", box, "-x"} << 2
            << "meshalon-import: expected MODEL, got 2 arguments: \"" + box + "\" and \"-x\"" +
                   help;
        QTest::newRow("empty model name")
            << QStringList{""} << 2 << "meshalon-import: the MODEL argument is empty" + help;
    }

    void importerRefusalPassesThrough() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, line);
        QTemporaryDir scratch;
        const QString view = scratch.filePath("view");
        DevSh run(QStringList{"view"} + arguments, view, importBuild);
        QVERIFY2(run.finishes(refusalLimitMs), "dev.sh did not end within seconds");
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), status);
        QCOMPARE(run.errorLines(),
                 QStringList{QString(line).replace("DEV", devSh).replace("VIEW", view)});
        QCOMPARE(QString::fromLocal8Bit(run.process.readAllStandardOutput()), QString());
        QVERIFY2(!QDir(view).exists(), "a build folder was left for the next call");
        QVERIFY(processesRunning(viewProgram).isEmpty());
    }

    // The importer that run or test built in build/ (here the one the first call built) is used
    // as it stands: a first view, in a view folder of its own, configures and builds nothing
    // before the importer speaks.
    void usesTheImporterBuiltAlready() {
        QTemporaryDir scratch;
        const QString cache = importBuild + "/CMakeCache.txt";
        const QDateTime configured = QFileInfo(cache).lastModified();
        DevSh run({"view", "--version"}, scratch.filePath("view"));
        QVERIFY2(run.finishes(refusalLimitMs), "dev.sh view --version did not end within seconds");
        QCOMPARE(run.process.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(run.process.readAllStandardOutput()).section('\n', 0, 0),
                 QString("meshalon-import (Meshalon) " MESHALON_PROJECT_VERSION));
        QCOMPARE(QFileInfo(cache).lastModified(), configured);
    }

    // The box's eight corners fall on four points of the view, its outermost rows and columns.
    void showsTheModelsPoints() {
        DevSh run({"view", fixture("box-quads.obj")});
        const Sighting sighting = screenWithPoints(run.process, viewProgram);
        QVERIFY2(sighting.failure.isEmpty(), qPrintable(sighting.failure));
        const QImage& screen = sighting.screen;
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
        const Sighting sighting = screenWithPoints(run.process, viewProgram);
        QVERIFY2(sighting.failure.isEmpty(), qPrintable(sighting.failure));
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
        const Sighting sighting = screenWithPoints(run.process, viewProgram);
        QVERIFY2(sighting.failure.isEmpty(), qPrintable(sighting.failure));
        // The view is wider than high, so that eight to one in the model is more on screen.
        const QRect tower = Pixels(sighting.screen).redBounds;
        QVERIFY2(tower.height() > 4 * tower.width(),
                 qPrintable(QString("points span %1 x %2").arg(tower.width()).arg(tower.height())));
    }

    // The README's own-model example, as its command stands there, from the clone's root: the
    // view shows thousands of points.
    void theReadmeExampleShowsItself() {
        const QRegularExpression command("^tools/dev\\.sh view (.+)$",
                                         QRegularExpression::MultilineOption);
        const QRegularExpressionMatch example =
            command.match(QString::fromUtf8(contentOf(sourceDir + "/README.md")));
        QVERIFY2(example.hasMatch(), "the README shows no tools/dev.sh view command");
        QStringList arguments{"view"};
        for (const QString& word : example.captured(1).split(' ', Qt::SkipEmptyParts))
            arguments << (QFile::exists(sourceDir + "/" + word) ? sourceDir + "/" + word : word);
        DevSh run(arguments);
        const Sighting sighting = screenWithPoints(run.process, viewProgram);
        QVERIFY2(sighting.failure.isEmpty(), qPrintable(sighting.failure));
        const int lit = Pixels(sighting.screen).red;
        QVERIFY2(lit >= 2000, qPrintable(QString("%1 points on the screen").arg(lit)));
    }

    // Whatever the importer does without importing MODEL, dev.sh ends with its status. Its help
    // is view's usage and the importer's options, from the importer built: MODEL is all the
    // user gives, never an OUTPUT_DIR.
    void nothingImportedStartsNoViewer_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        const QString box = fixture("box-quads.obj");
        const QString options = "\n\nOptions:\n  --up AXIS ";
        QTest::newRow("--help after MODEL") << QStringList{box, "--help"} << 0 << options;
        QTest::newRow("-h before MODEL") << QStringList{"-h", box} << 0 << options;
        QTest::newRow("--help alone") << QStringList{"--help"} << 0 << options;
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
        const QString said = QString::fromLocal8Bit(run.process.readAllStandardOutput());
        QVERIFY2(said.contains(output), qPrintable(said));
        QVERIFY2(!said.contains("OUTPUT_DIR"), qPrintable(said));
        QCOMPARE(inodeOf(vertices), before);
        QVERIFY(processesRunning(viewProgram).isEmpty());
    }

    // The build is done; the one line says what is missing, and nothing is left running.
    void noDisplayEndsWithOneLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("viewer");
        QTest::newRow("run") << QStringList{"run"} << importBuild + "/meshalon";
        QTest::newRow("view") << QStringList{"view", fixture("box-quads.obj")} << viewProgram;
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
                             "virtual display that no one sees, where the viewer runs until "
                             "Ctrl+C ends it, with xvfb-run -a " +
                             devSh + " " + arguments.join(' ')});
        QVERIFY(QFile::exists(viewer));
        QVERIFY(processesRunning(viewer).isEmpty());
    }

    // One waits for the other's build, then both viewers run.
    void twoViewsAtOnceTakeTurns() {
        DevSh first({"view", fixture("box-quads.obj")});
        DevSh second({"view", fixture("tower-z-up.stl"), "--up", "z"});
        const QString firstFailure = becomeViewer(first.process, viewProgram);
        QVERIFY2(firstFailure.isEmpty(), qPrintable("the first call: " + firstFailure));
        const QString secondFailure = becomeViewer(second.process, viewProgram);
        QVERIFY2(secondFailure.isEmpty(), qPrintable("the second call: " + secondFailure));
        // What they printed while building is still in their pipes.
        QTest::qWait(500);
        const QString waited = "another " + devSh + " view is building in " + viewBuild;
        const int waiting =
            int(QString::fromLocal8Bit(first.process.readAllStandardOutput()).contains(waited)) +
            int(QString::fromLocal8Bit(second.process.readAllStandardOutput()).contains(waited));
        QCOMPARE(waiting, 1);
    }

    // A call decides what it may remove under the lock. This one finds the view's folder
    // missing, and while it makes it (its mkdir held until the test goes on) another call makes
    // it too, takes the lock first and builds in it (the test stands for that call). Its own
    // model refused, it ends leaving the other's build: before, it had decided before the lock
    // that the folder was its own, and removed it.
    void aRefusedCallLeavesTheBuildOfACallBeforeIt() {
        QTemporaryDir scratch;
        const QString view = scratch.filePath("view");
        const QString shims = scratch.filePath("bin");
        QVERIFY(QDir().mkpath(shims));
        {
            QFile mkdir(shims + "/mkdir");
            QVERIFY(mkdir.open(QIODevice::WriteOnly));
            // Says when it is asked for the view's folder, and waits for the word to go on.
            mkdir.write(R"(#!/bin/sh
for last; do :; done
if [ "$last" = "$HELD_FOLDER" ]; then
    : >"$HELD_FOLDER.asked"
    for i in $(seq 600); do [ -e "$HELD_FOLDER.go" ] && break; sleep 0.1; done
fi
exec /bin/mkdir "$@"
)");
            QVERIFY(mkdir.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QProcessEnvironment environment = environmentWith(view, importBuild, true);
        environment.insert("PATH", shims + ":" + environment.value("PATH"));
        environment.insert("HELD_FOLDER", view);
        DevSh refused({"view", fixture("empty.obj")}, environment);

        const QDeadlineTimer asking(buildLimitMs);
        while (!QFile::exists(view + ".asked") && !asking.hasExpired())
            if (refused.process.waitForFinished(100))
                QFAIL(qPrintable("dev.sh ended before it made the view's folder: " +
                                 refused.errorLines().join(' ')));
        QVERIFY2(QFile::exists(view + ".asked"), "dev.sh never made the view's folder");
        // The other call: the folder, the lock and a build in it.
        QVERIFY(QDir().mkpath(view));
        struct HeldLock {
            int descriptor;
            ~HeldLock() { release(); }
            void release() {
                if (descriptor >= 0)
                    ::close(descriptor);
                descriptor = -1;
            }
        } lock{::open(QFile::encodeName(view + "/.dev-view.lock").constData(),
                      O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)};
        QVERIFY(lock.descriptor >= 0);
        // Free: dev.sh is still held in its mkdir, before it opens the lock.
        QVERIFY2(::flock(lock.descriptor, LOCK_EX | LOCK_NB) == 0,
                 "the view's lock was taken before dev.sh made the view's folder");
        QVERIFY(QFile(view + "/meshalon").open(QIODevice::WriteOnly));
        QVERIFY(QFile(view + ".go").open(QIODevice::WriteOnly));
        // The refused call waits for the lock, then gets it.
        QByteArray output;
        const QDeadlineTimer waiting(refusalLimitMs);
        while (!output.contains("waiting for it") && !waiting.hasExpired() &&
               refused.process.state() != QProcess::NotRunning) {
            refused.process.waitForReadyRead(100);
            output += refused.process.readAllStandardOutput();
        }
        QVERIFY2(output.contains("waiting for it"),
                 qPrintable("dev.sh did not wait for the lock within " +
                            QString::number(refusalLimitMs / 1000) + " s: " + output));
        lock.release();

        QVERIFY2(refused.finishes(), "the refused call did not end");
        QCOMPARE(refused.process.exitCode(), 1);
        QVERIFY2(QFile::exists(view + "/meshalon"),
                 "the refused call removed the build of the call before it");
    }

    // run, test, soak and view's importer build in one folder: a call waits, saying so, while
    // another builds there (the test stands for it), and goes on once it is done.
    void aCallWaitsForAnotherBuildingInItsFolder() {
        QTemporaryDir scratch;
        const int lock = ::open(QFile::encodeName(importBuild + "/.dev-build.lock").constData(),
                                O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        QVERIFY(lock >= 0);
        QVERIFY(::flock(lock, LOCK_EX | LOCK_NB) == 0);
        DevSh waiting({"view", fixture("empty.obj")}, scratch.filePath("view"));
        const QString waited = "another " + devSh + " is building in " + importBuild;
        QByteArray output;
        const QDeadlineTimer told(refusalLimitMs);
        while (!output.contains(waited.toLocal8Bit()) && !told.hasExpired() &&
               waiting.process.state() != QProcess::NotRunning) {
            waiting.process.waitForReadyRead(100);
            output += waiting.process.readAllStandardOutput();
        }
        const bool stillWaiting = !waiting.process.waitForFinished(1000);
        ::close(lock);
        QVERIFY2(output.contains(waited.toLocal8Bit()),
                 qPrintable("dev.sh did not say it waits within " +
                            QString::number(refusalLimitMs / 1000) + " s: " + output));
        QVERIFY2(stillWaiting, "dev.sh went on while another call held its build folder");
        QVERIFY2(waiting.finishes(), "dev.sh did not end once the folder was free");
        QCOMPARE(waiting.process.exitCode(), 1);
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
            QProcess import;
            import.start(importer, {model, pairs.last()});
            QVERIFY2(import.waitForFinished(refusalLimitMs),
                     qPrintable("the importer did not import " + model + " within " +
                                QString::number(refusalLimitMs / 1000) + " s"));
            QCOMPARE(import.exitCode(), 0);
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
            QVERIFY2(build.waitForFinished(buildLimitMs), "a racing build did not end in time");
            const QByteArray output = build.readAll();
            QVERIFY2(build.exitCode() == 0, output.constData());
            if (!output.contains("Embedding the mesh"))
                continue;
            // A new pair landed while this build ran: a slow (sanitized) importer lands fewer.
            if (linesIn(imported) > importsBefore)
                ++raced;

            const QByteArray binary = contentOf(viewProgram);
            QVERIFY2(holdsPair(binary, pairs[0]) != holdsPair(binary, pairs[1]),
                     "the viewer holds neither pair whole");
            QProcess shown;
            shown.start(viewProgram, QStringList());
            const Sighting sighting = screenWithPoints(shown, viewProgram);
            QVERIFY2(sighting.failure.isEmpty(), qPrintable(sighting.failure));
            shown.terminate();
            QVERIFY(shown.waitForFinished());
        }
        QCOMPARE(raced, 4);
        QFile(stop).open(QIODevice::WriteOnly);
        QVERIFY(imports.waitForFinished(60000));
        QCOMPARE(imports.exitCode(), 0);
    }
};

QTEST_MAIN(DevViewTest)
#include "test_dev_view.moc"
