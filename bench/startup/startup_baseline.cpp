// The toolkit's own floor for the viewer's start-up: an 800 × 600 main window holding only an
// empty OpenGL widget, shown the same way and ended at its first frame on screen (see
// StartupRun.h for --phases).

#include "bench/startup/StartupRun.h"

#include <QMainWindow>

int main(int argc, char* argv[]) {
    return runStartup(argc, argv, [] {
        auto window = std::make_unique<QMainWindow>();
        auto* view = new QOpenGLWidget(window.get());
        window->setCentralWidget(view);
        return StartupWindow{std::move(window), view};
    });
}
