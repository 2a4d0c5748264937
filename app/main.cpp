#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    MainWindow window;
    window.resize(800, 600);
    window.show();
    return application.exec();
}
