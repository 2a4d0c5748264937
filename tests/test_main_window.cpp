/*
 * Drives a real, shown MainWindow through its sliders and check box, then checks what reaches the
 * ObjectView: vertex coordinates, stored angles, scale, log lines and drawn pixels. Apart from the
 * start-up test, the tests build a ShownWindow, feed it a small step language through drive(), and
 * read the result back from the view. Turns are checked in two ways, by comparing coordinates with
 * copies taken before the steps and by finding where a small mesh appears in a grabbed frame. Each
 * test makes its own window, so no slider position or turned mesh carries over to the next.
 */
#include "app/MainWindow.h"
#include "support/LogCapture.h"
#include "support/MeshFixture.h"
#include "support/Pixels.h"
#include "view/ObjectView.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QMetaMethod>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using Point = std::array<double, 3>;
using Map = std::function<Point(const Point&)>;

// Copies the values out, because turning changes the vertices in place and a list of pointers
// would follow the change.
std::vector<Point> coordinatesOf(const ObjectView& view) {
    std::vector<Point> points;
    for (const Vertex* v : view.model->vertices)
        points.push_back({v->x, v->y, v->z});
    return points;
}

// Compares point by point at the same index, so b needs at least as many points as a and both must
// keep the mesh's vertex order. An empty a gives 0.
double largestDifference(const std::vector<Point>& a, const std::vector<Point>& b) {
    double largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int k = 0; k < 3; ++k)
            largest = std::max(largest, std::abs(a[i][k] - b[i][k]));
    }
    return largest;
}

// The real window, shown, driven through its widgets the way a user drives it.
struct ShownWindow {
    ShownWindow() {
        window.resize(800, 600);
        window.show();
        // QVERIFY only returns from the function it stands in, so in a constructor it would let
        // the test run on. qFatal ends the program instead.
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the window was never shown");
    }

    // The lookup goes by object name through all descendants and gives null if none matches.
    QSlider* slider(const char* name) const { return window.findChild<QSlider*>(name); }
    QCheckBox* checkBox() const { return window.findChild<QCheckBox*>("Wireframe"); }
    ObjectView* view() const { return window.findChild<ObjectView*>("openGLWidget"); }

    // Steps such as "set 90", "right 30", "pageup 9", "end", "home", one after another.
    void drive(const QString& steps) const {
        // A step is a slider name, an action and an optional number. Skipping empty parts drops
        // the space after a semicolon, so "x end; x set 90" gives two clean steps. A step needs at
        // least two words, as both are read unchecked.
        for (const QString& step : steps.split(';', Qt::SkipEmptyParts)) {
            const QStringList words = step.split(' ', Qt::SkipEmptyParts);
            QSlider* s = slider(qPrintable(words[0]));
            const QString& what = words[1];
            // For "set" the number is the slider's new value; for a key it is how many times to
            // press, once if left out.
            const int count = words.size() > 2 ? words[2].toInt() : 1;
            s->setFocus();
            if (what == "set") {
                // Jumps in a single change, however far, while the keys below go through every
                // stop on the way.
                s->setValue(count);
                continue;
            }
            // Any word not listed here, not just "home", ends up as the Home key.
            const Qt::Key key = what == "right"      ? Qt::Key_Right
                                : what == "left"     ? Qt::Key_Left
                                : what == "pageup"   ? Qt::Key_PageUp
                                : what == "pagedown" ? Qt::Key_PageDown
                                : what == "end"      ? Qt::Key_End
                                                     : Qt::Key_Home;
            for (int i = 0; i < count; ++i)
                QTest::keyClick(s, key);
        }
    }

    // grabFramebuffer renders the view afresh, so the picture includes the steps driven just
    // before.
    Pixels frame() const { return Pixels(view()->grabFramebuffer()); }

    // Declared before the window so that it is built first and destroyed last, and so catches what
    // the window logs while being constructed.
    LogCapture log;
    MainWindow window;
};

} // namespace

// Lets a Map travel through QVariant, which a test table column and QFETCH need. The macro has to
// stand at global scope, hence its place after the anonymous namespace.
Q_DECLARE_METATYPE(Map)

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startsAsBuilt() {
        LogCapture log;
        MainWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Gives queued events time to run, so that a late log line would still be caught by the
        // comparison.
        QTest::qWait(50);
        // Only the working directory: no zoom line, no error.
        QCOMPARE(log.infoTexts(), QStringList{'"' + QDir::currentPath() + '"'});

        QCOMPARE(window.objectName(), QString("MainWindow"));
        QCOMPARE(window.windowTitle(), QString("Meshalon"));
        QCOMPARE(window.size(), QSize(800, 600));
        QCOMPARE(window.minimumSize(), QSize(800, 600));
        QVERIFY(window.hasMouseTracking());

        auto* central = window.findChild<QWidget*>("centralwidget");
        QVERIFY(central && window.centralWidget() == central);
        QVERIFY(window.findChild<QGridLayout*>("gridLayout"));
        QVERIFY(window.findChild<QVBoxLayout*>("verticalLayout"));
        auto* view = window.findChild<ObjectView*>("openGLWidget");
        QVERIFY(view && view->parent() == central);

        // Carries the lowest edge so far down the window: each slider must start below the one
        // before it, and the check box below them all.
        int above = view->geometry().bottom();
        for (const auto& [name, maximum, value] :
             {std::tuple{"x", 360, 0}, {"y", 360, 0}, {"z", 360, 0}, {"d", 100, 50}}) {
            auto* slider = window.findChild<QSlider*>(name);
            QVERIFY2(slider, name);
            QCOMPARE(slider->minimum(), 0);
            QCOMPARE(slider->maximum(), maximum);
            QCOMPARE(slider->value(), value);
            QCOMPARE(slider->orientation(), Qt::Horizontal);
            QVERIFY(slider->geometry().top() > above);
            QVERIFY(slider->width() > 700);
            above = slider->geometry().bottom();
        }
        auto* box = window.findChild<QCheckBox*>("Wireframe");
        QVERIFY(box && !box->isChecked());
        QCOMPARE(box->text(), QString("Wireframe"));
        QVERIFY(box->geometry().top() > above);
        QVERIFY(view->height() > 400);

        // The slots, in this order, are what the form wires by name.
        const QMetaObject* meta = window.metaObject();
        QCOMPARE(meta->className(), "MainWindow");
        QStringList slotNames;
        // Starting at methodOffset leaves out inherited methods, so a signal, slot or invokable
        // added to MainWindow itself changes this list.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            slotNames << meta->method(i).methodSignature();
        // The extra parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(slotNames, (QStringList{"on_Wireframe_clicked()", "on_x_valueChanged(int)",
                                         "on_y_valueChanged(int)", "on_z_valueChanged(int)",
                                         "on_d_valueChanged(int)"}));
    }

    void refusesToShrink() {
        ShownWindow shown;
        shown.window.resize(400, 300);
        QTest::qWait(50);
        QCOMPARE(shown.window.size(), QSize(800, 600));
    }

    void quarterTurns_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<Map>("expected");

        // Quarter turns for a slider at 90. For example (0,0,1) goes to (0,-1,0) about x and to
        // (1,0,0) about y, and (0,1,0) goes to (-1,0,0) about z.
        const Map aboutX = [](const Point& p) { return Point{p[0], -p[2], p[1]}; };
        const Map aboutY = [](const Point& p) { return Point{p[2], p[1], -p[0]}; };
        const Map aboutZ = [](const Point& p) { return Point{-p[1], p[0], p[2]}; };
        QTest::newRow("x in one step") << "x set 90" << aboutX;
        QTest::newRow("x by a full turn and back to 90") << "x end; x set 90" << aboutX;
        // A page is 10 degrees: 9 pages make 90 here, and below 10 pages less 10 single steps make
        // 90 too.
        QTest::newRow("y by pages") << "y pageup 9" << aboutY;
        QTest::newRow("y by single steps") << "y right 90" << aboutY;
        QTest::newRow("z in one step") << "z set 90" << aboutZ;
        QTest::newRow("z by pages and steps") << "z pageup 10; z left 10" << aboutZ;
    }

    void quarterTurns() {
        QFETCH(QString, steps);
        QFETCH(Map, expected);
        ShownWindow shown;
        const std::vector<Point> before = coordinatesOf(*shown.view());
        shown.drive(steps);

        std::vector<Point> mapped;
        for (const Point& p : before)
            mapped.push_back(expected(p));
        // The tolerance leaves room for rounding, which adds up over rows such as the one with 90
        // single turns.
        QVERIFY(largestDifference(coordinatesOf(*shown.view()), mapped) < 1e-12);
        QCOMPARE(shown.view()->xRot, shown.slider("x")->value());
        QCOMPARE(shown.view()->yRot, shown.slider("y")->value());
        QCOMPARE(shown.view()->zRot, shown.slider("z")->value());
    }

    void movesThatComeBack_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("restored");

        QTest::newRow("360 to 0") << "x set 360; x set 0" << true;
        QTest::newRow("end then home") << "y end; y home" << true;
        QTest::newRow("one slider away and back") << "z right 30; z left 30" << true;
        QTest::newRow("undone in reverse order") << "x set 90; y set 90; y set 0; x set 0" << true;
        // By the quarter turn maps, (0,0,1) goes to (0,-1,0), stays there about y, returns to
        // (0,0,1) as x is undone, and ends at (-1,0,0) as y is undone.
        QTest::newRow("undone in the same order")
            << "x set 90; y set 90; x set 0; y set 0" << false;
        QTest::newRow("each axis away and back")
            << "x pageup 3; y pageup 2; z right 7; z left 7; y pagedown 2; x pagedown 3" << true;
    }

    void movesThatComeBack() {
        QFETCH(QString, steps);
        QFETCH(bool, restored);
        ShownWindow shown;
        const std::vector<Point> before = coordinatesOf(*shown.view());
        shown.drive(steps);
        // The sliders read 0 in every row, restored or not, so only the coordinates can tell the
        // cases apart.
        for (const char* name : {"x", "y", "z"})
            QCOMPARE(shown.slider(name)->value(), 0);
        const double moved = largestDifference(coordinatesOf(*shown.view()), before);
        if (restored)
            QVERIFY2(moved < 1e-12, qPrintable(QString::number(moved)));
        else
            QVERIFY2(moved > 0.01, qPrintable(QString::number(moved)));
    }

    // Following (0,0,1): x first gives (0,-1,0), which the y turn leaves alone; y first gives
    // (1,0,0), which the x turn leaves alone.
    void orderOfTurnsMatters() {
        ShownWindow xFirst;
        xFirst.drive("x set 90; y set 90");
        ShownWindow yFirst;
        yFirst.drive("y set 90; x set 90");
        QVERIFY(largestDifference(coordinatesOf(*xFirst.view()), coordinatesOf(*yFirst.view())) >
                0.01);
    }

    void emptyMeshOnlyStoresTheAngle() {
        ShownWindow shown;
        shown.view()->model = std::make_unique<Mesh>("/nonexistent/v", "/nonexistent/i");
        shown.drive("x set 45; y right 3; z end");
        QCOMPARE(shown.view()->xRot, 45);
        QCOMPARE(shown.view()->yRot, 3);
        QCOMPARE(shown.view()->zRot, 360);
    }

    // At the starting scale a coordinate of 0.25 is a quarter of the view away from its centre.
    // About x, (0,0,0.25) becomes (0,-0.25,0), and as pixels count downwards it is expected at 0.5
    // + 0.25 = 0.75 of the height.
    void pictureFollowsATurn_data() {
        QTest::addColumn<QByteArray>("vertex");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QPointF>("where"); // in parts of the view's width and height

        // The front (positive z) turns down about x and right about y; the top turns left about z.
        QTest::newRow("x") << QByteArray("0,0,0.25") << "x set 90" << QPointF(0.5, 0.75);
        QTest::newRow("y") << QByteArray("0,0,0.25") << "y set 90" << QPointF(0.75, 0.5);
        QTest::newRow("z") << QByteArray("0,0.25,0") << "z set 90" << QPointF(0.25, 0.5);
    }

    void pictureFollowsATurn() {
        QFETCH(QByteArray, vertex);
        QFETCH(QString, steps);
        QFETCH(QPointF, where);
        ShownWindow shown;
        shown.view()->model = meshFrom(vertex);
        shown.drive(steps);
        const Pixels frame = shown.frame();
        const QPointF expected(where.x() * frame.width, where.y() * frame.height);
        const QPointF actual = QRectF(frame.redBounds).center();
        // Some red must be there first, since the bounds of an empty picture would say nothing
        // about position.
        QVERIFY2(frame.red > 0 && (actual - expected).manhattanLength() <= 2,
                 qPrintable(QString("drawn at %1,%2").arg(actual.x()).arg(actual.y())));
    }

    void chinTurnsRightAboutY() {
        ShownWindow shown;
        const auto& vertices = shown.view()->model->vertices;
        // Takes the vertex with the largest z, the foremost one. The mesh must not be empty, as
        // the result is dereferenced at once.
        const Vertex* chin =
            *std::max_element(vertices.begin(), vertices.end(),
                              [](const Vertex* a, const Vertex* b) { return a->z < b->z; });
        // Kept as a number because the turn overwrites the vertex that chin points to; afterwards
        // its x must equal this old z.
        const double z = chin->z;
        shown.drive("y set 90");
        QVERIFY(std::abs(chin->x - z) < 1e-12);
        QVERIFY(chin->x > 0);
    }

    // The scale is the slider value over 50, so 62 gives 1.24, and each change of value logs one
    // line.
    void zoomSetsTheScaleAndLogsIt_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QStringList>("logged");

        QTest::newRow("0") << "d set 0" << 0.0 << QStringList{"0"};
        QTest::newRow("100") << "d set 100" << 2.0 << QStringList{"2"};
        QTest::newRow("62") << "d set 62" << 1.24 << QStringList{"1.24"};
        QTest::newRow("25") << "d set 25" << 0.5 << QStringList{"0.5"};
        QTest::newRow("1") << "d set 1" << 0.02 << QStringList{"0.02"};
        QTest::newRow("back to 50") << "d set 0; d set 50" << 1.0 << QStringList{"0", "1"};
        // The slider already stands at 50, and QSlider signals only a real change, so nothing is
        // logged.
        QTest::newRow("50 again is no change") << "d set 50" << 1.0 << QStringList{};
        QTest::newRow("one line per step")
            << "d right 3" << 1.06 << QStringList{"1.02", "1.04", "1.06"};
        QTest::newRow("end") << "d end" << 2.0 << QStringList{"2"};
    }

    void zoomSetsTheScaleAndLogsIt() {
        QFETCH(QString, steps);
        QFETCH(double, scale);
        QFETCH(QStringList, logged);
        ShownWindow shown;
        // Marks where the start-up lines end, so that only what the steps log is compared. It
        // serves as an index into infoTexts() as long as those earlier lines are all info lines.
        const size_t start = shown.log.lines.size();
        shown.drive(steps);
        QCOMPARE(shown.view()->scale, scale); // exact: 50 must give 1.0, not nearly
        QStringList texts = shown.log.infoTexts().mid(int(start));
        QCOMPARE(texts, logged);
    }

    void zoomShowsAtTheNextFrame() {
        ShownWindow shown;
        shown.view()->model = meshFrom("0.25,0.25,0\n");
        // At scale 0 the off-centre vertex must collapse onto the middle of the view and still be
        // drawn.
        shown.drive("d set 0");
        const Pixels frame = shown.frame();
        const QPointF centre(frame.width / 2.0, frame.height / 2.0);
        QVERIFY(frame.red > 0);
        QVERIFY((QRectF(frame.redBounds).center() - centre).manhattanLength() <= 2);
    }

    void wireframeBoxTogglesTheDrawing() {
        ShownWindow shown;
        QCheckBox* box = shown.checkBox();
        // Clicks near the left edge, on the box itself: the widget may be stretched far wider than
        // its box and text, and a click in its middle could miss both.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(box->isChecked());
        QVERIFY(shown.view()->wireframe);
        Pixels frame = shown.frame();
        // Edges are drawn in green and the normal picture in red, so one colour must be present
        // and the other wholly absent in each mode.
        QVERIFY(frame.green > 1000);
        QCOMPARE(frame.red, 0);

        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(!box->isChecked());
        QVERIFY(!shown.view()->wireframe);
        frame = shown.frame();
        QVERIFY(frame.red > 1000);
        QCOMPARE(frame.green, 0);
    }
};

// Supplies a main that creates the application object and runs the private slots in turn, with a
// slot ending in _data filling the table for its namesake.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
