/*
 * Times one start-up of a window that the caller's function builds, from the application object to
 * the view's swapped frames. Clock readings around building, sizing and showing share one timer
 * with the swap times collected in the event loop, so their differences can be printed once the
 * loop ends. The frame count decides when the loop quits; exec-based times are taken separately,
 * and only when asked for.
 */
#include "bench/startup/StartupRun.h"

#include "bench/startup/SinceExec.h"
#include "mesh/QtCompat.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The frames to time after the first, or -1 without --phases.
int framesToTime(const QStringList& arguments) {
    const int at = arguments.indexOf(QStringLiteral("--phases"));
    if (at < 0)
        return -1;
    bool counted = false;
    // A missing number leaves counted false, so it ends in qFatal just as a malformed one does.
    const int frames = at + 1 < arguments.size() ? arguments[at + 1].toInt(&counted) : 0;
    if (!counted || frames < 0)
        qFatal("--phases takes the number of frames to time after the first");
    return frames;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // With four values, 1 2 3 4, middle is 2 and the result is (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int runStartup(int argc, char* argv[], const std::function<StartupWindow()>& build) {
    // Read before the application object, which is timed.
    const bool fromExec = std::any_of(argv + 1, argv + argc, [](const char* argument) {
        return std::strcmp(argument, "--from-exec") == 0;
    });
    const double atMain = fromExec ? secondsSinceExec() : 0;
    // Scaled as the program is, the viewer and the empty window alike.
    qtcompat::scaleAsQt5();
    QApplication application(argc, argv);
    const double applicationMade = fromExec ? secondsSinceExec() : 0;
    const int frames = framesToTime(QApplication::arguments());

    QElapsedTimer clock;
    clock.start();
    // Declared after the application object, so the window is destroyed before it on return.
    const StartupWindow built = build();
    const double windowBuilt = clock.nsecsElapsed() / 1e9;
    built.window->resize(800, 600);
    const double resized = clock.nsecsElapsed() / 1e9;
    built.window->show();
    const double shown = clock.nsecsElapsed() / 1e9;

    std::vector<double> swaps;
    double firstFrameFromExec = 0;
    QObject::connect(built.view, &QOpenGLWidget::frameSwapped, &application, [&] {
        // A frame may still arrive between quit() and the loop's end.
        if (int(swaps.size()) > std::max(frames, 0))
            return;
        swaps.push_back(clock.nsecsElapsed() / 1e9);
        if (fromExec && swaps.size() == 1)
            firstFrameFromExec = secondsSinceExec();
        // With frames at 3 this quits on the fourth swap, the first frame plus three; -1 and 0
        // both quit on the first.
        if (int(swaps.size()) > std::max(frames, 0))
            QCoreApplication::quit();
    });
    const int result = QApplication::exec();

    if (frames >= 0 && !swaps.empty()) {
        std::vector<double> between;
        for (size_t i = 1; i < swaps.size(); ++i)
            between.push_back(swaps[i] - swaps[i - 1]);
        // The second figure starts at resized, which leaves the resize out of show().
        std::printf("%.6f %.6f %.6f %.6f\n", windowBuilt, shown - resized, swaps.front() - shown,
                    median(between));
    }
    if (fromExec && !swaps.empty())
        std::printf("%.6f %.6f %.6f\n", atMain, applicationMade - atMain,
                    firstFrameFromExec - applicationMade);
    return result;
}
