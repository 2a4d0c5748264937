// meshalon-screenshot: starts the real main window as the program does, optionally turns the
// sliders or ticks "Wireframe", lets a few frames pass and saves the window as a PNG.
//   meshalon-screenshot [--wireframe] [--x D] [--y D] [--z D] [--d V] [--size WxH] OUTPUT.png
// The window is 800 x 600, as the program opens it, unless --size asks for a larger one; its
// minimum size is the start-up size, so a smaller one is refused rather than written larger.
// The command line is read before the application object is made, which needs a display, so
// that --help, --version and a wrong command line need none.

#include "app/MainWindow.h"
#include "mesh/QtCompat.h"
#include "tools/version/VersionText.h"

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
#include <optional>
#include <vector>

namespace {

const char* const programName = "meshalon-screenshot";
constexpr int framesToWait = 5;
constexpr int timeoutMs = 20000;

// A wrong command line: one line on standard error, status 2.
int refuse(const QString& complaint) {
    std::fprintf(stderr, "%s: %s; try '%s --help'\n", programName, qPrintable(complaint),
                 programName);
    return 2;
}

// The window's start-up log (the toolkit's info and debug lines), held until the command line has
// been judged against the window, so that a refusal is its one line; released, it goes where the
// toolkit's log goes. Warnings and worse pass at once: they may be the last words before an abort.
class HeldLog {
public:
    HeldLog() { previous = qInstallMessageHandler(hold); }
    ~HeldLog() { release(); }
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;

    void release() {
        if (previous == nullptr)
            return;
        qInstallMessageHandler(previous);
        for (const auto& [type, text] : held)
            previous(type, QMessageLogContext(), text);
        held.clear();
        previous = nullptr;
    }
    // Drops what was held: the refusal says all.
    void drop() {
        held.clear();
        release();
    }

private:
    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtInfoMsg || type == QtDebugMsg)
            held.emplace_back(type, text);
        else
            previous(type, context, text);
    }
    static inline std::vector<std::pair<QtMsgType, QString>> held;
    static inline QtMessageHandler previous = nullptr;
};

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

// Qt's "Unknown option 'q'." as "unknown option 'q'", to go inside a line of ours.
QString inLine(QString text) {
    if (text.endsWith('.'))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

} // namespace

int main(int argc, char* argv[]) {
    // Scaled as the program scales its window.
    qtcompat::scaleAsQt5();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription("Saves a picture of the Meshalon main window.");
    const QCommandLineOption help({"h", "help"}, "Print the usage and exit.");
    const QCommandLineOption version("version", "Print the version and exit.");
    const QCommandLineOption wireframe("wireframe", "Tick the Wireframe check box first.");
    parser.addOption(wireframe);
    const QStringList sliders{"x", "y", "z", "d"};
    for (const QString& name : sliders)
        parser.addOption({name, "Move slider " + name + " to <value> first.", "value"});
    const QCommandLineOption size("size", "Window size, at least the start-up 800x600.", "WxH",
                                  "800x600");
    parser.addOption(size);
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument("OUTPUT.png", "The PNG file to write.");
    if (!parser.parse(arguments))
        return refuse(inLine(parser.errorText()));
    if (parser.isSet(help)) {
        // Only to name the program in the usage; it needs no display.
        const QCoreApplication reader(argc, argv);
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::fputs(version::text(programName).c_str(), stdout);
        return 0;
    }
    if (const int operands = parser.positionalArguments().size(); operands != 1)
        return refuse(QString("expected OUTPUT.png, got %1 argument%2")
                          .arg(operands)
                          .arg(operands == 1 ? "" : "s"));
    std::vector<std::pair<QString, int>> moves;
    for (const QString& name : sliders) {
        if (!parser.isSet(name))
            continue;
        bool whole = false;
        const int value = parser.value(name).toInt(&whole);
        if (!whole)
            return refuse(
                QString("--%1 takes a whole number, not \"%2\"").arg(name, parser.value(name)));
        moves.emplace_back(name, value);
    }
    const QStringList sizeParts = parser.value(size).split('x');
    const int width = sizeParts.value(0).toInt();
    const int height = sizeParts.value(1).toInt();
    if (sizeParts.size() != 2 || width <= 0 || height <= 0)
        return refuse("--size wants WxH, e.g. 800x600");

    HeldLog log;
    QApplication application(argc, argv);
    MainWindow window;
    const QSize wanted(width, height);
    if (width < window.minimumWidth() || height < window.minimumHeight()) {
        log.drop();
        return refuse(QString("--size %1x%2 is below the window's minimum %3x%4")
                          .arg(width)
                          .arg(height)
                          .arg(window.minimumWidth())
                          .arg(window.minimumHeight()));
    }
    std::vector<std::pair<QSlider*, int>> slides;
    for (const auto& [name, value] : moves) {
        auto* slider = window.findChild<QSlider*>(name);
        if (!slider) {
            log.drop();
            std::fprintf(stderr, "%s: no slider %s\n", programName, qPrintable(name));
            return 1;
        }
        // Set, a value outside the range would land on its nearer end: not the picture asked for.
        if (value < slider->minimum() || value > slider->maximum()) {
            log.drop();
            return refuse(QString("--%1 %2 is outside slider %1's range, %3 to %4")
                              .arg(name)
                              .arg(value)
                              .arg(slider->minimum())
                              .arg(slider->maximum()));
        }
        slides.emplace_back(slider, value);
    }
    log.release();
    window.resize(wanted);
    window.show();
    auto* view = window.findChild<QOpenGLWidget*>("openGLWidget");
    if (!view || !waitForFrames(view, framesToWait)) {
        std::fprintf(stderr, "%s: the view did not draw\n", programName);
        return 1;
    }
    // A window larger than the screen is cut down to it by the window manager or the toolkit.
    if (window.size() != wanted) {
        std::fprintf(stderr, "%s: the window is %dx%d, not the %dx%d asked for\n", programName,
                     window.width(), window.height(), width, height);
        return 1;
    }
    for (const auto& [slider, value] : slides)
        slider->setValue(value);
    if (parser.isSet(wireframe)) {
        auto* box = window.findChild<QCheckBox*>("Wireframe");
        if (!box) {
            std::fprintf(stderr, "%s: no Wireframe check box\n", programName);
            return 1;
        }
        box->click();
    }
    waitForFrames(view, framesToWait);
    const QString output = parser.positionalArguments().constFirst();
    if (!window.grab().save(output, "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", programName, qPrintable(output));
        return 1;
    }
    return 0;
}
