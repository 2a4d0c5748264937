// The program's own start-up, from its exec to the view's first frame on screen: runMeshalon as
// main calls it, watched from the application object's constructor on. At that frame it prints,
// on one line, the seconds since exec (started through timed_exec), the peak resident set so far
// in kB and the view's size in pixels, and ends the event loop. Nothing but runMeshalon and the
// view's object name is taken from the program, so that the same file times an older commit's
// program too (bench/run.sh).

#include "app/Entry.h"
#include "bench/startup/SinceExec.h"

#include <QCoreApplication>
#include <QEvent>
#include <QOpenGLWidget>

#include <cstdio>

#include <sys/resource.h>

namespace {

void reportFirstFrame(const QOpenGLWidget& view) {
    const double seconds = secondsSinceExec();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const qreal ratio = view.devicePixelRatioF();
    std::printf("%.6f %ld %d %d\n", seconds, usage.ru_maxrss, int(view.width() * ratio),
                int(view.height() * ratio));
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

// Finds the view when it is shown, and hears of its first frame.
class FirstFrameWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* view = qobject_cast<QOpenGLWidget*>(watched);
        if (view && event->type() == QEvent::Show &&
            view->objectName() == QLatin1String("openGLWidget")) {
            QCoreApplication::instance()->removeEventFilter(this);
            // A frame may still come between exit() and the end of the loop.
            connect(view, &QOpenGLWidget::frameSwapped, this, [this, view] {
                if (!reported) {
                    reported = true;
                    reportFirstFrame(*view);
                }
            });
        }
        return false;
    }

private:
    bool reported = false;
};

// Called from the application object's constructor.
void watchForTheView() {
    QCoreApplication::instance()->installEventFilter(
        new FirstFrameWatch(QCoreApplication::instance()));
}

} // namespace

int main(int argc, char* argv[]) {
    secondsSinceExec(); // ends at once without timed_exec
    qAddPreRoutine(watchForTheView);
    return runMeshalon(argc, argv);
}
