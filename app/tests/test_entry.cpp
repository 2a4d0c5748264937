// The program's start and end, run once as the executable runs it and watched from the
// application object's constructor on; each test checks one thing that was seen.

#include "app/Entry.h"
#include "mesh/Mesh.h"
#include "view/ObjectView.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

namespace {

constexpr int exitCode = 3; // anything but 0 and 1, so that it can only be the event loop's
// A window that never shows ends the event loop after this long, so that the test fails.
constexpr int showTimeoutMs = 30000;

struct Seen {
    int result = -1;
    bool windowMade = false;
    QString desktopFileNameAtWindow; // when the window gets its first event
    QSize shownSize;
    bool applicationAtWindowEnd = false;
    bool applicationAfterReturn = true;
    bool timedOut = false;
    // The view's mesh and the info lines when the window is shown; then the same for a mesh
    // that reads the compiled-in files itself.
    std::size_t verticesAtShow = 0;
    std::size_t facesAtShow = 0;
    QStringList logAtShow;
    std::size_t verticesAlone = 0;
    std::size_t facesAlone = 0;
};
Seen seen;
QStringList infoLines;

void keepInfoLines(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtInfoMsg)
        infoLines << text;
}

// Sees the window's events through the application's, and ends the event loop once the window
// is shown.
class WindowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QMainWindow*>(watched);
        if (!window)
            return false;
        if (!seen.windowMade) {
            seen.windowMade = true;
            seen.desktopFileNameAtWindow = QGuiApplication::desktopFileName();
            connect(window, &QObject::destroyed,
                    [] { seen.applicationAtWindowEnd = QCoreApplication::instance() != nullptr; });
        }
        if (event->type() == QEvent::Show) {
            seen.shownSize = window->size();
            if (const auto* view = window->findChild<ObjectView*>()) {
                seen.verticesAtShow = view->model->vertices.size();
                seen.facesAtShow = view->model->faces.size();
            }
            seen.logAtShow = infoLines;
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
        }
        return false;
    }
};

// Called from the application object's constructor.
void watchTheWindow() {
    qInstallMessageHandler(keepInfoLines);
    qApp->installEventFilter(new WindowWatch(qApp));
    QTimer::singleShot(showTimeoutMs, qApp, [] {
        seen.timedOut = true;
        QCoreApplication::exit(1);
    });
}

} // namespace

class EntryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        qAddPreRoutine(watchTheWindow);
        char name[] = "meshalon";
        char* argv[] = {name, nullptr};
        int argc = 1; // the program takes no arguments of its own
        seen.result = runMeshalon(argc, argv);
        seen.applicationAfterReturn = QCoreApplication::instance() != nullptr;
        qInstallMessageHandler(nullptr);
        const Mesh alone;
        seen.verticesAlone = alone.vertices.size();
        seen.facesAlone = alone.faces.size();
        QVERIFY2(
            !seen.timedOut,
            qPrintable(QString("the window was not shown within %1 s").arg(showTimeoutMs / 1000)));
        QVERIFY(seen.windowMade);
    }

    void returnsTheEventLoopsCode() { QCOMPARE(seen.result, exitCode); }

    void setsTheDesktopFileIdBeforeTheWindow() {
        QVERIFY2(!seen.desktopFileNameAtWindow.isEmpty(),
                 "no desktop file id when the window came");
    }

    void namesTheProjectsDesktopFile() {
        const QString file = QStringLiteral(MESHALON_DESKTOP_FILES_DIR "/") +
                             seen.desktopFileNameAtWindow + ".desktop";
        QVERIFY2(QFileInfo::exists(file), qPrintable("no " + file));
    }

    void showsTheWindowAt800x600() { QCOMPARE(seen.shownSize, QSize(800, 600)); }

    // The mesh was read while the window was made, and is whole by the time it is shown, with
    // only the working directory in the log.
    void showsTheWindowWithTheWholeMesh() {
        QVERIFY(seen.verticesAlone > 0);
        QCOMPARE(seen.verticesAtShow, seen.verticesAlone);
        QCOMPARE(seen.facesAtShow, seen.facesAlone);
        QCOMPARE(seen.logAtShow, QStringList{'"' + QDir::currentPath() + '"'});
    }

    void destroysTheWindowBeforeTheApplication() {
        QVERIFY(seen.applicationAtWindowEnd);
        QVERIFY(!seen.applicationAfterReturn);
    }
};

// The test makes no application object of its own: the program makes one. What
// QTEST_APPLESS_MAIN does, written out: Qt 6.4's macro passes an empty variadic argument, which
// clang's -Wpedantic refuses.
int main(int argc, char* argv[]) {
    EntryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_entry.moc"
