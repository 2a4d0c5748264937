// Meshalon's entry point: the one window, shown until it is closed.

#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Wayland desktops match the window to its menu entry and icon by the desktop file's id.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.meshalon.Meshalon"));
    MainWindow window;
    window.resize(800, 600);
    window.show();
    return application.exec();
}
