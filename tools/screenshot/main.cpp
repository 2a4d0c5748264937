// meshalon-screenshot: starts the real main window as the program does, optionally turns the
// sliders or ticks "Wireframe", lets a few frames pass and saves the window as a PNG.
//   meshalon-screenshot [--wireframe] [--x D] [--y D] [--z D] [--d V] [--size WxH] <output.png>
// The window is 800 x 600, as the program opens it, unless --size asks for a larger one; its
// minimum size is the start-up size, so a smaller one is refused rather than written larger.

#include "app/MainWindow.h"
#include "mesh/QtCompat.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLWidget>
#include <QPixmap>
#include <QSlider>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int framesToWait = 5;
constexpr int timeoutMs = 20000;

// Lets the continuously repainting view present a few frames, so the grab shows the change.
bool waitForFrames(QOpenGLWidget* view, int frames) {
    int seen = 0;
    const auto connection =
        QObject::connect(view, &QOpenGLWidget::frameSwapped, [&seen] { ++seen; });
    QElapsedTimer clock;
    clock.start();
    while (seen < frames && clock.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QObject::disconnect(connection);
    return seen >= frames;
}

bool setSlider(MainWindow& window, const QString& name, const QString& value) {
    auto* slider = window.findChild<QSlider*>(name);
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!slider || !ok)
        return false;
    slider->setValue(number);
    return slider->value() == number;
}

} // namespace

int main(int argc, char* argv[]) {
    // Scaled as the program scales its window.
    qtcompat::scaleAsQt5();
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Saves a picture of the Meshalon main window.");
    parser.addHelpOption();
    const QCommandLineOption wireframe("wireframe", "Tick the Wireframe check box first.");
    parser.addOption(wireframe);
    const QStringList sliders{"x", "y", "z", "d"};
    for (const QString& name : sliders)
        parser.addOption({name, "Move slider " + name + " to <value> first.", "value"});
    const QCommandLineOption size("size", "Window size, at least the start-up 800x600.", "WxH",
                                  "800x600");
    parser.addOption(size);
    parser.addPositionalArgument("output", "The PNG file to write.");
    parser.process(application);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    const QStringList sizeParts = parser.value(size).split('x');
    const int width = sizeParts.value(0).toInt();
    const int height = sizeParts.value(1).toInt();
    if (sizeParts.size() != 2 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "meshalon-screenshot: --size wants WxH, e.g. 800x600\n");
        return 2;
    }

    MainWindow window;
    const QSize wanted(width, height);
    if (width < window.minimumWidth() || height < window.minimumHeight()) {
        std::fprintf(stderr,
                     "meshalon-screenshot: --size %dx%d is below the window's minimum %dx%d\n",
                     width, height, window.minimumWidth(), window.minimumHeight());
        return 2;
    }
    window.resize(wanted);
    window.show();
    auto* view = window.findChild<QOpenGLWidget*>("openGLWidget");
    if (!view || !waitForFrames(view, framesToWait)) {
        std::fprintf(stderr, "meshalon-screenshot: the view did not draw\n");
        return 1;
    }
    // A window larger than the screen is cut down to it by the window manager or the toolkit.
    if (window.size() != wanted) {
        std::fprintf(stderr, "meshalon-screenshot: the window is %dx%d, not the %dx%d asked for\n",
                     window.width(), window.height(), width, height);
        return 1;
    }
    for (const QString& name : sliders) {
        if (parser.isSet(name) && !setSlider(window, name, parser.value(name))) {
            std::fprintf(stderr, "meshalon-screenshot: cannot set slider %s\n", qPrintable(name));
            return 2;
        }
    }
    if (parser.isSet(wireframe)) {
        auto* box = window.findChild<QCheckBox*>("Wireframe");
        if (!box) {
            std::fprintf(stderr, "meshalon-screenshot: no Wireframe check box\n");
            return 1;
        }
        box->click();
    }
    waitForFrames(view, framesToWait);
    const QString output = parser.positionalArguments().constFirst();
    if (!window.grab().save(output, "PNG")) {
        std::fprintf(stderr, "meshalon-screenshot: cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
