// The program's start-up order: the mesh's reading started, application object, window, size,
// shown, event loop.

#include "app/Entry.h"

#include "app/MainWindow.h"
#include "mesh/EarlyMeshLoad.h"
#include "mesh/QtCompat.h"

#include <QApplication>

int runMeshalon(int& argc, char* argv[]) {
    // Read while the toolkit makes the application object, the window and its OpenGL context;
    // the view's mesh takes it over.
    const EarlyMeshLoad meshLoad;
    // The same pixels on Qt 6 as on Qt 5 on a high-DPI desktop.
    qtcompat::scaleAsQt5();
    QApplication application(argc, argv);
    // Wayland desktops match the window to its menu entry and icon by the desktop file's id.
    QGuiApplication::setDesktopFileName(QStringLiteral(MESHALON_APP_ID));
    MainWindow window;
    window.resize(800, 600);
    window.show();
    return application.exec();
}
