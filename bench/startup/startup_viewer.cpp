// The viewer's start-up, as main does it, ended at the view's first frame on screen.
// The quitting lives here only: the viewer itself takes no options.

#include "app/MainWindow.h"
#include "view/ObjectView.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    MainWindow window;
    window.resize(800, 600);
    auto* view = window.findChild<ObjectView*>(QStringLiteral("openGLWidget"));
    if (!view)
        qFatal("the window has no view called openGLWidget");
    QObject::connect(view, &QOpenGLWidget::frameSwapped, &application, &QCoreApplication::quit);
    window.show();
    return application.exec();
}
