// The viewer's start-up, as main does it, ended at the view's first frame on screen (see
// StartupRun.h for --phases and --from-exec). The quitting lives here only: the viewer itself takes
// no options.

#include "app/MainWindow.h"
#include "bench/startup/StartupRun.h"
#include "mesh/EarlyMeshLoad.h"
#include "view/ObjectView.h"

int main(int argc, char* argv[]) {
    // As the program starts it (app/Entry.cpp): read while the application object, the window
    // and the view's context are made, and finished when the view is shown.
    const EarlyMeshLoad meshLoad;
    return runStartup(argc, argv, [] {
        auto window = std::make_unique<MainWindow>();
        auto* view = window->findChild<ObjectView*>(QStringLiteral("openGLWidget"));
        if (!view)
            qFatal("the window has no view called openGLWidget");
        return StartupWindow{std::move(window), view};
    });
}
