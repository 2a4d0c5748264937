/*
 * Builds the main window and checks its widgets, mesh, log and drawn pixels, mostly after moving
 * the controls as a user would. One helper shows the window and turns short step texts into slider
 * values and key presses; another records the building of a window from outside, through an
 * application-wide event filter and the log. Data-driven tests take their rows from the slot of
 * the same name ending in _data. Turns change the mesh itself, so the tests copy or save
 * coordinates before they move a slider. Each test makes its own window, so no angle or zoom
 * carries over to the next.
 */
#include "app/MainWindow.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MeshContents.h"
#include "tests/support/MeshFixture.h"
#include "tests/support/Pixels.h"
#include "view/ObjectView.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QChildEvent>
#include <QDir>
#include <QGridLayout>
#include <QMainWindow>
#include <QMetaMethod>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using Point = std::vector<double>;
using Map = std::function<Point(const Point&)>;

QString sizeText(const QSize& size) {
    return QString("%1x%2").arg(size.width()).arg(size.height());
}

// Watches a window being built, from outside: which objects get their names, in which parent
// and in what order; what is logged meanwhile; the sliders' ranges and values and the title as
// they are set. Where the order of the steps shows only in what stands at a moment, the event
// says what stands. Qt's own objects (named _... or qt_...) are left out.
class BuildRecord : public QObject {
public:
    // Must run before the window is made: the filter on the application object then sees the
    // events of the window's parts from the first one on, without the window knowing of it.
    BuildRecord() {
        qApp->installEventFilter(this);
        // Runs in the middle of the build, when the view's constructor logs the working directory.
        // The line therefore describes a half-built window. It relies on centralwidget being made
        // and named by then, since childrenOf uses the pointer unchecked.
        log.onLine = [this](const LogCapture::Line& line) {
            const QMainWindow* window = windowBeingBuilt();
            events << QString("log %1 (%2 %3, at least %4%5; %6 central widget, title '%7'; "
                              "centralwidget holds %8)")
                          .arg(line.text, window->objectName(), sizeText(window->size()),
                               sizeText(window->minimumSize()),
                               window->hasMouseTracking() ? ", tracking" : "",
                               window->centralWidget() ? "a" : "no", window->windowTitle(),
                               childrenOf(window->findChild<QWidget*>("centralwidget")));
        };
    }

    QStringList events;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            // A child made with a parent is announced from its own constructor, before it can have
            // a name, so its naming is awaited. A child that already has a name was made without a
            // parent and is put in place later, as verticalLayout is by addLayout. Hence the two
            // wordings: "in" for the first kind, "into" for the second.
            if (!child->objectName().isEmpty())
                events << child->objectName() + " into " + watched->objectName();
            else
                connect(child, &QObject::objectNameChanged, this,
                        [this, child](const QString& name) { named(child, name); });
        } else if (event->type() == QEvent::WindowTitleChange) {
            // The cast holds as long as the main window is the one widget whose title is set while
            // a record is watching. The box's text is read here to show that the title comes
            // before it.
            const auto* window = static_cast<QMainWindow*>(watched);
            const auto* box = window->findChild<QCheckBox*>("Wireframe");
            events << QString("title %1 (central widget %2, check box '%3')")
                          .arg(window->windowTitle(),
                               window->centralWidget() ? window->centralWidget()->objectName()
                                                       : "none",
                               box ? box->text() : "missing");
        }
        // The filter only looks on; returning true would keep the event from its receiver and
        // change the build being recorded.
        return false;
    }

private:
    // Runs when an object gets its name, at which point its parent is already set.
    void named(QObject* object, const QString& name) {
        if (name.startsWith('_') || name.startsWith("qt_"))
            return;
        events << name + " in " + object->parent()->objectName();
        // Listening starts with the name, so a range or value set before the slider is named would
        // go unrecorded. Qt's default range ends at 99, so even d's maximum of 100 is a change and
        // gives an event. The sliders x, y and z stay at 0 and give no value event.
        if (auto* slider = qobject_cast<QAbstractSlider*>(object)) {
            connect(slider, &QAbstractSlider::rangeChanged, this, [this, name](int low, int high) {
                events << QString("%1 range %2 to %3").arg(name).arg(low).arg(high);
            });
            connect(slider, &QAbstractSlider::valueChanged, this, [this, name](int value) {
                events << QString("%1 value %2").arg(name).arg(value);
            });
        }
    }

    // The window's constructor is still running when this is asked, so no test variable can be
    // used to reach it, and it is looked up among the top-level widgets. The first main window
    // found is taken, so no other may exist beside the one being built.
    static const QMainWindow* windowBeingBuilt() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (const auto* window = qobject_cast<QMainWindow*>(widget))
                return window;
        }
        qFatal("no window is being built");
    }

    // Unnamed children by their class.
    static QString childrenOf(const QObject* parent) {
        // The names come in the order in which the children were added. The view logs from its
        // constructor, before the form names it, and so appears as ObjectView and not as
        // openGLWidget.
        QStringList names;
        for (const QObject* child : parent->children())
            names << (child->objectName().isEmpty() ? child->metaObject()->className()
                                                    : child->objectName());
        return names.join(", ");
    }

    // Declared after events and so destroyed before it: the callback, which appends to that list,
    // goes first.
    LogCapture log;
};

// The real window, shown, driven through its widgets the way a user drives it.
struct ShownWindow {
    // Returns once the window is on screen, so the tests can count on laid-out widgets and a view
    // that can draw.
    ShownWindow() {
        window.resize(800, 600);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the window was not shown within 5 s");
    }

    // Gives null for an unknown name, and drive uses the result unchecked, so a step has to begin
    // with x, y, z or d.
    QSlider* slider(const char* name) const { return window.findChild<QSlider*>(name); }
    QCheckBox* checkBox() const { return window.findChild<QCheckBox*>("Wireframe"); }
    ObjectView* view() const { return window.findChild<ObjectView*>("openGLWidget"); }

    // Steps such as "set 90", "right 30", "pageup 9", "end", "home", one after another.
    void drive(const QString& steps) const {
        // In "z pageup 10; z left 10" each step gives the slider, the action and a count. The
        // count is the new value for "set" and the number of key presses otherwise; left out, as
        // in "z end", it is 1.
        for (const QString& step : steps.split(';', Qt::SkipEmptyParts)) {
            const QStringList words = step.split(' ', Qt::SkipEmptyParts);
            QSlider* s = slider(qPrintable(words[0]));
            const QString& what = words[1];
            const int count = words.size() > 2 ? words[2].toInt() : 1;
            s->setFocus();
            if (what == "set") {
                // A slider signals only a change: setting the value it already has runs no
                // handler.
                s->setValue(count);
                continue;
            }
            // With Qt's default steps an arrow key moves by 1 and a page key by 10. Home has no
            // comparison of its own: a word not listed here ends up as Home.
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

    // Grabbing draws the view anew, so the picture includes changes made just before, with no wait
    // for a repaint.
    Pixels frame() const { return Pixels(view()->grabFramebuffer()); }

    // Declared before the window, so that it is already listening when the window's constructor
    // loads the mesh and logs.
    LogCapture log;
    MainWindow window;
};

} // namespace

// Lets a Map travel through the test table as a QVariant. It has to stand outside the unnamed
// namespace and before the first use as a column.
Q_DECLARE_METATYPE(Map)

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startsAsBuilt() {
        const ShownWindow shown;
        const MainWindow& window = shown.window;
        // Gives events left over from showing the window time to run, so that a late log line is
        // caught as well.
        QTest::qWait(50);
        // Only the working directory: no zoom line, no error.
        QCOMPARE(shown.log.infoTexts(), QStringList{'"' + QDir::currentPath() + '"'});

        QCOMPARE(window.objectName(), QString("MainWindow"));
        QCOMPARE(window.windowTitle(), QString("Meshalon"));
        QCOMPARE(window.size(), QSize(800, 600));
        QCOMPARE(window.minimumSize(), QSize(800, 600));
        QVERIFY(window.hasMouseTracking());

        auto* central = window.findChild<QWidget*>("centralwidget");
        QVERIFY(central && window.centralWidget() == central);
        auto* grid = window.findChild<QGridLayout*>("gridLayout");
        auto* column = window.findChild<QVBoxLayout*>("verticalLayout");
        auto* view = window.findChild<ObjectView*>("openGLWidget");
        QVERIFY(grid && central->layout() == grid);
        QVERIFY(column && column->parent() == grid);
        QVERIFY(view && view->parent() == central);
        // The view above the column, each in one cell; the controls in the column's order.
        QCOMPARE(grid->count(), 2);
        QCOMPARE(grid->itemAtPosition(0, 0)->widget(), view);
        QCOMPARE(grid->itemAtPosition(1, 0)->layout(), column);
        for (int i = 0; i < grid->count(); ++i) {
            int row, cell, rowSpan, columnSpan;
            grid->getItemPosition(i, &row, &cell, &rowSpan, &columnSpan);
            QCOMPARE(rowSpan, 1);
            QCOMPARE(columnSpan, 1);
            QCOMPARE(grid->itemAt(i)->alignment(), Qt::Alignment());
        }
        QStringList controls;
        for (int i = 0; i < column->count(); ++i)
            controls << column->itemAt(i)->widget()->objectName();
        QCOMPARE(controls, (QStringList{"x", "y", "z", "d", "Wireframe"}));

        // Carries the bottom edge of the widget before, so each control must start below the last
        // one. The widgets share centralwidget as parent, which makes their geometries comparable.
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
        // Loose bounds here and for the sliders' width, as margins and control heights follow the
        // platform's style and font.
        QVERIFY(view->height() > 400);

        // The slots, in this order, are what the form wires by name.
        const QMetaObject* meta = window.metaObject();
        QCOMPARE(meta->className(), "MainWindow");
        QStringList slotNames;
        // Starting at methodOffset leaves out what is inherited from QMainWindow; rotate is no
        // slot and so does not appear.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            slotNames << meta->method(i).methodSignature();
        QCOMPARE(slotNames, (QStringList{"on_Wireframe_clicked()", "on_x_valueChanged(int)",
                                         "on_y_valueChanged(int)", "on_z_valueChanged(int)",
                                         "on_d_valueChanged(int)"}));
    }

    // What a screen reader says of each control, and its tool tip, as the toolkit's
    // accessibility interface reports them.
    void controlsAreNamed_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");

        QTest::newRow("x") << "x" << QAccessible::Slider << "Turn about the horizontal axis"
                           << "x: turns the mesh about the horizontal screen axis, 0 to 360°";
        QTest::newRow("y") << "y" << QAccessible::Slider << "Turn about the vertical axis"
                           << "y: turns the mesh about the vertical screen axis, 0 to 360°";
        QTest::newRow("z") << "z" << QAccessible::Slider << "Turn in the screen plane"
                           << "z: turns the mesh in the screen plane, 0 to 360°";
        QTest::newRow("d") << "d" << QAccessible::Slider << "Zoom"
                           << "d: zoom, from nothing at 0 through the view's height at 50 to "
                              "twice that at 100";
        QTest::newRow("Wireframe") << "Wireframe" << QAccessible::CheckBox << "Draw as wireframe"
                                   << "Switches between red points and green triangle edges";
    }

    void controlsAreNamed() {
        QFETCH(QString, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        const MainWindow window;
        auto* widget = window.findChild<QWidget*>(control);
        QVERIFY(widget);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible && accessible->isValid());
        QCOMPARE(accessible->role(), role);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        // The description is the tool tip, as no other is set.
        QCOMPARE(accessible->text(QAccessible::Description), description);
        QCOMPARE(widget->toolTip(), description);
    }

    void buildsInOrder() {
        // Made before the window, whose constructor does all the work to be recorded, and
        // destroyed after it.
        BuildRecord record;
        const MainWindow window;
        // The whole list is compared, so an extra, missing or moved step fails. A new control in
        // the form needs its lines here, at the place where it is made.
        QCOMPARE(record.events,
                 (QStringList{
                     "centralwidget in MainWindow",
                     "gridLayout in centralwidget",
                     // The view loads the mesh as it is made: after the window's own settings
                     // and the grid, before the rest of the form.
                     "log \"" + QDir::currentPath() +
                         "\" (MainWindow 800x600, at least 800x600, tracking; no central widget, "
                         "title ''; centralwidget holds gridLayout, ObjectView)",
                     "openGLWidget in centralwidget",
                     "x in centralwidget",
                     "x range 0 to 360",
                     "y in centralwidget",
                     "y range 0 to 360",
                     "z in centralwidget",
                     "z range 0 to 360",
                     "d in centralwidget",
                     "d range 0 to 100",
                     "d value 50",
                     "Wireframe in centralwidget",
                     "verticalLayout into gridLayout",
                     // The texts come once the form stands, the title first.
                     "title Meshalon (central widget centralwidget, check box '')",
                 }));
    }

    void refusesToShrink() {
        ShownWindow shown;
        // The form's minimum size must win over this request. The wait gives the window system
        // time to answer before the size is read.
        shown.window.resize(400, 300);
        QTest::qWait(50);
        QCOMPARE(shown.window.size(), QSize(800, 600));
    }

    void quarterTurns_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<Map>("expected");
        QTest::addColumn<QByteArray>("vertices"); // empty: the built-in head

        // A quarter turn has cosine 0 and sine 1, so it only swaps coordinates and changes signs.
        // The point (1, 2, 3) goes to (1, -3, 2) about x, to (3, 2, -1) about y and to (-2, 1, 3)
        // about z.
        const Map aboutX = [](const Point& p) { return Point{p[0], -p[2], p[1]}; };
        const Map aboutY = [](const Point& p) { return Point{p[2], p[1], -p[0]}; };
        const Map aboutZ = [](const Point& p) { return Point{-p[1], p[0], p[2]}; };
        const QByteArray head;
        QTest::newRow("x in one step") << "x set 90" << aboutX << head;
        // Goes to 360 and then back by 270. The result is right only if the second move starts
        // from the angle already applied and not from 0.
        QTest::newRow("x by a full turn and back to 90") << "x end; x set 90" << aboutX << head;
        QTest::newRow("y by pages") << "y pageup 9" << aboutY << head;
        // Ninety turns of one degree each, so rounding errors add up and must still stay below the
        // limit of 1e-12.
        QTest::newRow("y by single steps") << "y right 90" << aboutY << head;
        QTest::newRow("z in one step") << "z set 90" << aboutZ << head;
        // Overshoots to 100 in ten pages, then comes back by 10 single steps to 90.
        QTest::newRow("z by pages and steps") << "z pageup 10; z left 10" << aboutZ << head;
        // The head's count is odd; vertices are turned two at a time, so an even count ends on
        // a full pair.
        const QByteArray even("1,2,3\n-4,0.5,-1.5\n2.5,-3,0.25\n3,-2,4\n");
        QTest::newRow("x on an even count") << "x set 90" << aboutX << even;
        QTest::newRow("y on an even count by single steps") << "y right 90" << aboutY << even;
        QTest::newRow("z on an even count") << "z set 90" << aboutZ << even;
    }

    void quarterTurns() {
        QFETCH(QString, steps);
        QFETCH(Map, expected);
        QFETCH(QByteArray, vertices);
        ShownWindow shown;
        // Replaced while the sliders are still at 0. The applied angles belong to the view and not
        // to the mesh, so a mesh put in after a turn would be treated as already turned.
        if (!vertices.isEmpty())
            shown.view()->model = meshFrom(vertices);
        const Coordinates before = coordinatesOf(*shown.view()->model);
        shown.drive(steps);

        const Coordinates after = coordinatesOf(*shown.view()->model);
        for (size_t i = 0; i < before.size(); ++i) {
            // Compared one vertex at a time, so that the failure message can name the vertex.
            const double off = largestDifference({after[i]}, {expected(before[i])});
            if (off >= 1e-12)
                QFAIL(qPrintable(
                    QString("vertex %1 of %2 is off by %3").arg(i).arg(before.size()).arg(off)));
        }
        // The view's angles are the starting points of the next turns, so each must agree with its
        // slider once the steps are done.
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
        // Turns about different axes cannot be swapped. The point (0, 0, 1) goes to (0, -1, 0)
        // about x and stays there about y; taking x back first gives (0, 0, 1), and taking y back
        // then gives (-1, 0, 0).
        QTest::newRow("undone in the same order")
            << "x set 90; y set 90; x set 0; y set 0" << false;
        QTest::newRow("each axis away and back")
            << "x pageup 3; y pageup 2; z right 7; z left 7; y pagedown 2; x pagedown 3" << true;
    }

    void movesThatComeBack() {
        QFETCH(QString, steps);
        QFETCH(bool, restored);
        ShownWindow shown;
        const Coordinates before = coordinatesOf(*shown.view()->model);
        shown.drive(steps);
        // The sliders are back at 0 in every row, even where the mesh is not back in place: the
        // mesh depends on the path taken and not just on where the sliders stand.
        for (const char* name : {"x", "y", "z"})
            QCOMPARE(shown.slider(name)->value(), 0);
        const double moved = largestDifference(coordinatesOf(*shown.view()->model), before);
        // The first limit allows for rounding alone; the second is far above rounding, so passing
        // it takes a real difference in position.
        if (restored)
            QVERIFY2(moved < 1e-12, qPrintable(QString::number(moved)));
        else
            QVERIFY2(moved > 0.01, qPrintable(QString::number(moved)));
    }

    // Both windows start from the same built-in head and end with the same slider values. For
    // example, (0, 0, 1) ends at (0, -1, 0) with x first but at (1, 0, 0) with y first.
    void orderOfTurnsMatters() {
        ShownWindow xFirst;
        xFirst.drive("x set 90; y set 90");
        ShownWindow yFirst;
        yFirst.drive("y set 90; x set 90");
        QVERIFY(largestDifference(coordinatesOf(*xFirst.view()->model),
                                  coordinatesOf(*yFirst.view()->model)) > 0.01);
    }

    void emptyMeshOnlyStoresTheAngle() {
        ShownWindow shown;
        // The paths name no files, so there is nothing to turn. The angles must be stored all the
        // same, and 360 is kept as it is rather than wrapped to 0.
        shown.view()->model = std::make_unique<Mesh>("/nonexistent/v", "/nonexistent/i");
        shown.drive("x set 45; y right 3; z end");
        QCOMPARE(shown.view()->xRot, 45);
        QCOMPARE(shown.view()->yRot, 3);
        QCOMPARE(shown.view()->zRot, 360);
    }

    void pictureFollowsATurn_data() {
        QTest::addColumn<QByteArray>("vertex");
        QTest::addColumn<QString>("steps");
        // At the starting zoom the view spans -0.5 to 0.5 each way, with y up in the model and
        // down in the picture. About x, (0, 0, 0.25) goes to (0, -0.25, 0), which is 0.75 of the
        // height from the top. About z, (0, 0.25, 0) goes to (-0.25, 0, 0), which is 0.25 of the
        // width from the left.
        QTest::addColumn<QPointF>("where"); // in parts of the view's width and height

        // The front (positive z) turns down about x and right about y; the top turns left about z.
        QTest::newRow("x") << QByteArray("0,0,0.25") << "x set 90" << QPointF(0.5, 0.75);
        QTest::newRow("y") << QByteArray("0,0,0.25") << "y set 90" << QPointF(0.75, 0.5);
        QTest::newRow("z") << QByteArray("0,0.25,0") << "z set 90" << QPointF(0.25, 0.5);
        // Turned from y = -5 to depth -5, where flattening keeps it from being clipped.
        QTest::newRow("x out to depth -5")
            << QByteArray("0.25,-5,0") << "x set 90" << QPointF(0.75, 0.5);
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
        // With a single vertex in the mesh, the middle of the red area is where it was drawn.
        // QRectF keeps the half pixels that QRect's centre would round away.
        const QPointF actual = QRectF(frame.redBounds).center();
        // The check for red comes first, because bounds without a red pixel say nothing about a
        // place.
        QVERIFY2(frame.red > 0 && (actual - expected).manhattanLength() <= 2,
                 qPrintable(QString("drawn at %1,%2").arg(actual.x()).arg(actual.y())));
    }

    void chinTurnsRightAboutY() {
        ShownWindow shown;
        const auto& vertices = shown.view()->model->vertices;
        // The vertex nearest the viewer, found by its largest z. The test keeps the pointer across
        // the turn, so a turn has to change the existing vertices and may not replace them.
        const Vertex* chin =
            *std::max_element(vertices.begin(), vertices.end(),
                              [](const Vertex* a, const Vertex* b) { return a->z < b->z; });
        // Saved before the turn overwrites it: a quarter turn about y moves the old z into x.
        const double z = chin->z;
        shown.drive("y set 90");
        QVERIFY(std::abs(chin->x - z) < 1e-12);
        QVERIFY(chin->x > 0);
    }

    void zoomSetsTheScaleAndLogsIt_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QStringList>("logged");

        // The scale is twice the slider's value over 100, so 62 gives 124 / 100 = 1.24. Each
        // change of value logs one line: three steps right from 50 pass 51, 52 and 53 and log
        // 1.02, 1.04 and 1.06.
        QTest::newRow("0") << "d set 0" << 0.0 << QStringList{"0"};
        QTest::newRow("100") << "d set 100" << 2.0 << QStringList{"2"};
        QTest::newRow("62") << "d set 62" << 1.24 << QStringList{"1.24"};
        QTest::newRow("25") << "d set 25" << 0.5 << QStringList{"0.5"};
        QTest::newRow("1") << "d set 1" << 0.02 << QStringList{"0.02"};
        QTest::newRow("back to 50") << "d set 0; d set 50" << 1.0 << QStringList{"0", "1"};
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
        // The log already holds the working directory from the window's start, so only lines after
        // this point are compared.
        const size_t start = shown.log.lines.size();
        shown.drive(steps);
        QCOMPARE(shown.view()->scale, scale); // exact: 50 must give 1.0, not nearly
        QStringList texts = shown.log.infoTexts().mid(int(start));
        QCOMPARE(texts, logged);
    }

    void zoomShowsAtTheNextFrame() {
        ShownWindow shown;
        // At a zoom of 1 this vertex would lie three quarters across and one quarter down. A zoom
        // of 0 draws it in the middle, so a frame that still used the old zoom would fail.
        shown.view()->model = meshFrom("0.25,0.25,0\n");
        shown.drive("d set 0");
        const Pixels frame = shown.frame();
        const QPointF centre(frame.width / 2.0, frame.height / 2.0);
        QVERIFY(frame.red > 0);
        QVERIFY((QRectF(frame.redBounds).center() - centre).manhattanLength() <= 2);
    }

    void wireframeBoxTogglesTheDrawing() {
        ShownWindow shown;
        QCheckBox* box = shown.checkBox();
        // A check box answers only to clicks on its box or label, and the widget is stretched far
        // beyond them across the column. The click therefore goes near the left edge and not to
        // the middle.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(box->isChecked());
        QVERIFY(shown.view()->wireframe);
        Pixels frame = shown.frame();
        QVERIFY(frame.green > 1000);
        // The other colour must be wholly absent: the two ways of drawing replace each other and
        // are not laid over one another.
        QCOMPARE(frame.red, 0);

        // The way back is taken with the keyboard, so the slot is shown to run for the space key
        // as well as for the mouse.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(!box->isChecked());
        QVERIFY(!shown.view()->wireframe);
        frame = shown.frame();
        QVERIFY(frame.red > 1000);
        QCOMPARE(frame.green, 0);
    }
};

// Makes the QApplication that widgets need before it runs the slots. The .moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
