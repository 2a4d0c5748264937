// The program's own main, renamed so that this test can run it and watch it from the
// application object's constructor on: the desktop file's id is set before the window is made
// and names a desktop file of the project; the window is shown at 800 x 600; main returns what
// the event loop returns; the window goes before the application object.
// usage: test_entry PACKAGING_DIR

#include "app/MainWindow.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>

#include <cstdio>

// Everything main.cpp includes is included above, so that the name main changes only in it.
#define main meshalonMain
#include "app/main.cpp"
#undef main

namespace {

constexpr int exitCode = 3; // anything but 0 and 1, so that it can only be the event loop's

struct Seen {
    bool windowMade = false;
    QString desktopFileNameAtWindow; // when the window gets its first event
    QSize shownSize;
    bool applicationAtWindowEnd = false;
};
Seen seen;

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
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
        }
        return false;
    }
};

// Called from the application object's constructor.
void watchTheWindow() {
    qApp->installEventFilter(new WindowWatch(qApp));
}

int failures = 0;

void check(bool ok, const QString& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", qPrintable(what));
    failures += ok ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: test_entry PACKAGING_DIR\n");
        return 2;
    }
    const QString packaging = QString::fromLocal8Bit(argv[1]);
    qAddPreRoutine(watchTheWindow);
    int programArgc = 1; // the program takes no arguments of its own
    const int result = meshalonMain(programArgc, argv);

    check(result == exitCode,
          QString("main returns the event loop's %1: %2").arg(exitCode).arg(result));
    check(seen.windowMade, "a window was made");
    const QString id = seen.desktopFileNameAtWindow;
    check(!id.isEmpty(), "the desktop file's id is set before the window is made: '" + id + "'");
    check(QFileInfo::exists(packaging + '/' + id + ".desktop"),
          "the id names packaging/" + id + ".desktop");
    check(seen.shownSize == QSize(800, 600), QString("the window is shown at %1x%2")
                                                 .arg(seen.shownSize.width())
                                                 .arg(seen.shownSize.height()));
    check(seen.applicationAtWindowEnd, "the window goes while the application object is there");
    check(!QCoreApplication::instance(), "the application object is gone when main returns");
    return failures == 0 ? 0 : 1;
}
