// The toolkit's own floor for the viewer's start-up: an 800 × 600 main window holding only an
// empty OpenGL widget, shown the same way and ended at its first frame on screen.

#include <QApplication>
#include <QMainWindow>
#include <QOpenGLWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QMainWindow window;
    auto* view = new QOpenGLWidget(&window);
    window.setCentralWidget(view);
    window.resize(800, 600);
    QObject::connect(view, &QOpenGLWidget::frameSwapped, &application, &QCoreApplication::quit);
    window.show();
    return application.exec();
}
