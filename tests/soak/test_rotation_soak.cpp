// 100,000 random slider moves through the real window, with frames drawn in between, then every
// move undone in reverse order. Nothing re-normalises the vertex data, so rounding piles up in
// it: this measures how far, and checks that every coordinate stays finite throughout.
// It takes tens of seconds, so it runs only with MESHALON_SOAK=1 (ctest -L soak).

#include "app/MainWindow.h"
#include "tests/support/MeshContents.h"
#include "tests/support/Pixels.h"
#include "view/ObjectView.h"

#include <QApplication>
#include <QCheckBox>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int moveCount = 100000;
constexpr int movesPerFrame = 100;
constexpr int framesPerWireframeSwitch = 10;

bool allFinite(const ObjectView& view) {
    return std::all_of(view.model->vertices.begin(), view.model->vertices.end(),
                       [](const Vertex* v) {
                           return std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
                       });
}

double length(const std::vector<double>& p) {
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

// Rotations keep distances from the origin; only rounding changes them.
double largestRelativeDistanceChange(const Coordinates& before, const Coordinates& after) {
    double largest = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const double distance = length(before[i]);
        if (distance > 1e-6)
            largest = std::max(largest, std::abs(length(after[i]) - distance) / distance);
    }
    return largest;
}

} // namespace

class RotationSoakTest : public QObject {
    Q_OBJECT

private slots:
    void hundredThousandMovesAndBack() {
        MainWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&window), "the window was not shown within 5 s");
        auto* view = window.findChild<ObjectView*>("openGLWidget");
        auto* wireframe = window.findChild<QCheckBox*>("Wireframe");
        const std::array<QSlider*, 3> sliders{window.findChild<QSlider*>("x"),
                                              window.findChild<QSlider*>("y"),
                                              window.findChild<QSlider*>("z")};
        QVERIFY(view && wireframe && sliders[0] && sliders[1] && sliders[2]);
        const std::array<const int*, 3> applied{&view->xRot, &view->yRot, &view->zRot};
        const Coordinates start = coordinatesOf(*view->model);
        QVERIFY(!start.empty());

        struct Move {
            int axis;
            int from;
        };
        std::vector<Move> moves;
        moves.reserve(moveCount);
        int frames = 0;
        // Each change goes through the slider's valueChanged signal to the window's slot.
        const auto move = [&](int axis, int to) {
            sliders[axis]->setValue(to);
            QCOMPARE(*applied[axis], to);
        };
        const auto frame = [&] {
            if (++frames % framesPerWireframeSwitch == 0)
                wireframe->click();
            QCoreApplication::processEvents();
            const Pixels pixels(view->grabFramebuffer());
            QVERIFY(pixels.red + pixels.green > 0);
            QVERIFY(allFinite(*view));
        };

        std::mt19937 random(20240607);
        std::uniform_int_distribution<int> anyAxis(0, 2);
        std::uniform_int_distribution<int> anyValue(0, 360);
        for (int i = 1; i <= moveCount; ++i) {
            const int axis = anyAxis(random);
            int to = anyValue(random);
            while (to == sliders[axis]->value())
                to = anyValue(random);
            moves.push_back({axis, sliders[axis]->value()});
            move(axis, to);
            if (i % movesPerFrame == 0)
                frame();
            if (QTest::currentTestFailed())
                return;
        }
        const double driftAway = largestRelativeDistanceChange(start, coordinatesOf(*view->model));
        for (int i = 1; i <= moveCount; ++i) {
            const Move& m = moves[size_t(moveCount - i)];
            move(m.axis, m.from);
            if (i % movesPerFrame == 0)
                frame();
            if (QTest::currentTestFailed())
                return;
        }
        for (QSlider* slider : sliders)
            QCOMPARE(slider->value(), 0);

        const Coordinates end = coordinatesOf(*view->model);
        const double drift = largestRelativeDistanceChange(start, end);
        const double displacement = largestDifference(start, end);
        std::printf("soak: %d vertices, %d slider changes, %d frames\n"
                    "soak: largest relative change of a distance from the origin: %.3g after "
                    "the %d random moves, %.3g after undoing them in reverse order\n"
                    "soak: largest coordinate difference from the start after undoing: %.3g\n",
                    int(start.size()), 2 * moveCount, frames, driftAway, moveCount, drift,
                    displacement);
        QVERIFY(allFinite(*view));
        // A step of a few parts in 1e16 each; even all of them adding up stays far below this.
        QVERIFY2(driftAway < 1e-9, qPrintable(QString::number(driftAway)));
        QVERIFY2(drift < 1e-9, qPrintable(QString::number(drift)));
        QVERIFY2(displacement < 1e-9, qPrintable(QString::number(displacement)));
    }
};

// Returns 77, which ctest reports as skipped, unless asked for.
int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("MESHALON_SOAK")) {
        std::puts("skipped: set MESHALON_SOAK=1 to run the soak");
        return 77;
    }
    QApplication application(argc, argv);
    RotationSoakTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_rotation_soak.moc"
