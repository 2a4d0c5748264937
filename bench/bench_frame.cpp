// A frame of the view at 800 × 600: paintGL in point and in wireframe mode, and frames per
// second of the running view, each against a view that only clears, in the same run.
// Needs a display; run.sh gives it Xvfb.

#include "bench/support/BenchmarkResults.h"
#include "bench/support/BenchmarkSetup.h"
#include "bench/support/FigureTable.h"
#include "mesh/QtCompat.h"
#include "view/ObjectView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLWidget>
#include <QTimer>

#include <GL/gl.h>

#include <iostream>
#include <vector>

namespace {

// The viewer's own view, with its paint reachable from the benchmark.
class ReachableObjectView : public ObjectView {
public:
    using ObjectView::paintGL;
};

// The baseline frame: clearing the same buffers, and asking for the next frame as the view does.
class ClearingView : public QOpenGLWidget {
public:
    using QOpenGLWidget::QOpenGLWidget;
    void paintGL() override {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        update();
    }
};

struct Views {
    ReachableObjectView object;
    ClearingView clearing;
};
Views* views = nullptr;
double framesSeconds = 2.0;

// Shows only the given view, at 800 × 600, and returns once it has put a frame on screen, so
// that the other view's endless repainting does not share the machine with it.
void showOnly(QOpenGLWidget& view) {
    for (QOpenGLWidget* other : {static_cast<QOpenGLWidget*>(&views->object),
                                 static_cast<QOpenGLWidget*>(&views->clearing)}) {
        if (other != &view)
            other->hide();
    }
    if (view.isVisible())
        return;
    QEventLoop loop;
    QObject::connect(&view, &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
    view.resize(800, 600);
    view.show();
    loop.exec();
}

// paintGL and then glFinish, so that the time holds the drawing itself and not only the
// handing over of the commands.
template <typename Paint>
void timePaint(benchmark::State& state, QOpenGLWidget& view, Paint paint) {
    showOnly(view);
    view.makeCurrent();
    for (auto _ : state) {
        paint();
        glFinish();
    }
    view.doneCurrent();
}

void paintObjectView(benchmark::State& state, bool wireframe) {
    views->object.wireframe = wireframe;
    timePaint(state, views->object, [] { views->object.paintGL(); });
}

void paintClearingView(benchmark::State& state) {
    timePaint(state, views->clearing, [] { views->clearing.paintGL(); });
}

// Frames the running view puts on screen, event loop and all, over a fixed time.
void countFrames(benchmark::State& state, QOpenGLWidget& view) {
    showOnly(view);
    for (auto _ : state) {
        int frames = 0;
        const auto connection =
            QObject::connect(&view, &QOpenGLWidget::frameSwapped, [&frames] { ++frames; });
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(framesSeconds * 1000), &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        loop.exec();
        const double seconds = clock.nsecsElapsed() * 1e-9;
        QObject::disconnect(connection);
        state.counters["fps"] = frames / seconds;
    }
}

void countObjectViewFrames(benchmark::State& state, bool wireframe) {
    views->object.wireframe = wireframe;
    countFrames(state, views->object);
}

void countClearingViewFrames(benchmark::State& state) {
    countFrames(state, views->clearing);
}

void addPaint(FigureTable& table, const BenchmarkResults& results, const std::string& mode) {
    const auto value = results.seconds("paint/" + mode);
    const auto base = results.seconds("paint/clear_only");
    const auto ratio =
        results.medianOverRounds({"paint/" + mode, "paint/clear_only"},
                                 [](const std::vector<double>& t) { return t[0] / t[1]; });
    if (value && base && ratio)
        table.add("paintGL + glFinish, " + mode + ", 800 × 600", formatSeconds(*value),
                  "a view that only clears", formatSeconds(*base), *ratio);
}

void addFrames(FigureTable& table, const BenchmarkResults& results, const std::string& mode) {
    const auto value = results.counter("frames/" + mode, "fps");
    const auto base = results.counter("frames/clear_only", "fps");
    if (value && base && *value > 0)
        table.add("Frames per second, " + mode + ", 800 × 600 (ratio: of frame times)",
                  formatNumber(*value, "fps"), "a view that only clears",
                  formatNumber(*base, "fps"), *base / *value);
}

} // namespace

int main(int argc, char** argv) {
    const BenchmarkOptions options = setUpBenchmarks(argc, argv);
    if (options.smoke)
        framesSeconds = 0.1;
    int qtArgc = 1;
    qtcompat::scaleAsQt5();
    QApplication application(qtArgc, argv);
    Views shown;
    views = &shown;

    benchmark::RegisterBenchmark("paint/points", paintObjectView, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("paint/wireframe", paintObjectView, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("paint/clear_only", paintClearingView)
        ->Unit(benchmark::kMillisecond);
    // One fixed-length count each: the count is its own average.
    for (auto* frames :
         {benchmark::RegisterBenchmark("frames/points", countObjectViewFrames, false),
          benchmark::RegisterBenchmark("frames/wireframe", countObjectViewFrames, true),
          benchmark::RegisterBenchmark("frames/clear_only", countClearingViewFrames)})
        frames->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

    BenchmarkResults results;
    benchmark::RunSpecifiedBenchmarks(&results);
    benchmark::Shutdown();

    FigureTable table(!options.smoke);
    addPaint(table, results, "points");
    addPaint(table, results, "wireframe");
    addFrames(table, results, "points");
    addFrames(table, results, "wireframe");

    table.report(std::cout, options.tablePath);
    return 0;
}
