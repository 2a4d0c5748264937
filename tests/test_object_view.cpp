/*
 * Draws meshes in a real ObjectView window and judges the result by counting and locating coloured
 * pixels: red for points, green for wireframe edges, black for background. ShownView opens the
 * view and keeps it for one test; the test then sets model, scale or wireframe on the view
 * directly and asks for a frame, which is rendered with those values. Expected positions are
 * worked out from the view's size, so the frame must have one pixel per unit of that size.
 */
#include "support/LogCapture.h"
#include "support/MeshFixture.h"
#include "support/Pixels.h"
#include "view/ObjectView.h"

#include <QPoint>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A shown view, drawing a mesh made of the given bytes.
struct ShownView {
    // Returns once the window is exposed. A timeout ends the whole program through qFatal, as a
    // QVERIFY here would leave only the constructor and let the test run on.
    explicit ShownView(const QSize& size = {400, 300}) {
        view.resize(size);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qFatal("the view was never shown");
    }

    void show(const QByteArray& vertexBytes, const QByteArray& indexBytes = {}) {
        view.model = meshFrom(vertexBytes, indexBytes);
    }

    // grabFramebuffer renders anew, so a change to the view shows up here without waiting for a
    // repaint.
    Pixels frame() { return Pixels(view.grabFramebuffer()); }

    // Declared before the view, so it is constructed first and destroyed last and covers the
    // view's whole life.
    LogCapture log;
    ObjectView view;
};

} // namespace

class ObjectViewTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithTheBuiltInMeshAndDefaults() {
        LogCapture log;
        const ObjectView view;
        QVERIFY(view.model);
        QCOMPARE(view.model->vertices.size(), size_t(7061));
        QCOMPARE(view.wireframe, false);
        QCOMPARE(view.xRot, 0);
        QCOMPARE(view.yRot, 0);
        QCOMPARE(view.zRot, 0);
        QCOMPARE(view.scale, 1.0);
    }

    void showsTheHeadAsRedPointsFillingTheHeight() {
        ShownView shown;
        const Pixels frame = shown.frame();
        QVERIFY(frame.red > 1000);
        QCOMPARE(frame.green, 0);
        QCOMPARE(frame.other, 0); // lighting leaves the colour pure
        QVERIFY(frame.black > frame.red);
        // y from -0.5 to 0.5 covers the view from its top row to its bottom row.
        QVERIFY2(frame.redBounds.top() <= 1 && frame.redBounds.bottom() >= frame.height - 2,
                 qPrintable(QString("red rows %1 to %2")
                                .arg(frame.redBounds.top())
                                .arg(frame.redBounds.bottom())));
        QVERIFY(qAbs(frame.redBounds.center().x() - frame.width / 2) <= 2);
    }

    // Model (x, y) lands at normalised (2·scale·x, 2·scale·y), stretched over the whole view,
    // with positive y up.
    void placesAPoint_data() {
        QTest::addColumn<QByteArray>("vertex");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPointF>("where"); // in parts of the width and height; empty: not drawn

        const QSize wide(400, 300);
        // A point at (x, y) is expected at (0.5 + scale·x, 0.5 - scale·y) of the view, as image
        // rows count downwards. Here that is 0.75 and 0.25, or pixel (300, 75) of 400 by 300.
        QTest::newRow("upper right")
            << QByteArray("0.25,0.25,0") << 1.0 << wide << QPointF(0.75, 0.25);
        QTest::newRow("lower left")
            << QByteArray("-0.25,-0.25,0.1") << 1.0 << wide << QPointF(0.25, 0.75);
        QTest::newRow("depth does not move it")
            << QByteArray("0.25,0,-0.4") << 1.0 << wide << QPointF(0.75, 0.5);
        QTest::newRow("stretched with the view")
            << QByteArray("0.25,0.25,0") << 1.0 << QSize(200, 400) << QPointF(0.75, 0.25);
        QTest::newRow("scale 0 collapses to the centre")
            << QByteArray("0.4,-0.3,0.2") << 0.0 << wide << QPointF(0.5, 0.5);
        QTest::newRow("scale 0.5") << QByteArray("0.5,0.5,0") << 0.5 << wide << QPointF(0.75, 0.25);
        QTest::newRow("scale 2 doubles")
            << QByteArray("0.125,-0.125,0") << 2.0 << wide << QPointF(0.75, 0.75);
        // 0.5 - 2·0.4 is -0.3, above the top row. The null point marks this case, so (0, 0) cannot
        // serve as an expected position.
        QTest::newRow("scale 2 crops") << QByteArray("0,0.4,0") << 2.0 << wide << QPointF();
    }

    void placesAPoint() {
        QFETCH(QByteArray, vertex);
        QFETCH(double, scale);
        QFETCH(QSize, size);
        QFETCH(QPointF, where);

        ShownView shown(size);
        shown.show(vertex + '\n');
        shown.view.scale = scale;
        const Pixels frame = shown.frame();
        QCOMPARE(frame.width, size.width());
        if (where.isNull()) {
            QCOMPARE(frame.red, 0);
            return;
        }
        QVERIFY(frame.red >= 1 && frame.red <= 4);
        const QPointF expected(where.x() * size.width(), where.y() * size.height());
        // QRectF keeps the half pixels that QRect::center would round away: columns 299 and 300
        // have their centre at 300.
        const QPointF actual = QRectF(frame.redBounds).center();
        QVERIFY2((actual - expected).manhattanLength() <= 2,
                 qPrintable(QString("drawn at %1,%2").arg(actual.x()).arg(actual.y())));
    }

    void headAtScaleTwoIsCutAtTopAndBottom() {
        ShownView shown;
        const int atOne = shown.frame().redBounds.width();
        shown.view.scale = 2.0;
        const Pixels frame = shown.frame();
        QVERIFY(frame.red > 0);
        QVERIFY(frame.redBounds.top() <= 1 && frame.redBounds.bottom() >= frame.height - 2);
        // The head's box reaches 0.272844 to either side, about 218 of 400 columns. Twice that is
        // 437 and no longer fits, so the test asks for one and a half times.
        QVERIFY(frame.redBounds.width() > 3 * atOne / 2);
    }

    void wireframeDrawsGreenEdgesOfEveryTriangle() {
        ShownView shown;
        // Two triangles sharing the diagonal of a square from -0.25 to 0.25.
        shown.show("-0.25,0.25,0\n0.25,0.25,0\n-0.25,-0.25,0\n0.25,-0.25,0\n",
                   "0,2,1\r\n1,2,3\r\n");
        shown.view.wireframe = true;
        Pixels frame = shown.frame();
        QCOMPARE(frame.red, 0);
        QCOMPARE(frame.other, 0);
        // The outline takes about 2·200 + 2·150 = 700 pixels and the diagonal about 200 more, so
        // one-pixel lines do not reach 760 without the diagonal.
        QVERIFY(frame.green >= 4 * 190);
        QVERIFY(qAbs(frame.greenBounds.left() - 100) <= 1);
        QVERIFY(qAbs(frame.greenBounds.right() - 300) <= 1);
        QVERIFY(qAbs(frame.greenBounds.top() - 75) <= 1);
        QVERIFY(qAbs(frame.greenBounds.bottom() - 225) <= 1);
        // The shared diagonal is drawn too: green near the centre.
        const QImage image = shown.view.grabFramebuffer();
        bool diagonal = false;
        for (int dx = -2; dx <= 2; ++dx)
            diagonal = diagonal || image.pixel(200 + dx, 150) == qRgb(0, 255, 0);
        QVERIFY(diagonal);

        shown.view.wireframe = false;
        frame = shown.frame();
        QCOMPARE(frame.green, 0);
        QCOMPARE(frame.red, 4);
    }

    void emptyMeshDrawsNothingInEitherMode() {
        ShownView shown;
        shown.view.model = std::make_unique<Mesh>("/nonexistent/v.txt", "/nonexistent/i.txt");
        for (bool wireframe : {false, true}) {
            shown.view.wireframe = wireframe;
            const Pixels frame = shown.frame();
            QCOMPARE(frame.black, frame.width * frame.height);
        }
    }

    void repaintsWithNoInput() {
        ShownView shown;
        QSignalSpy frames(&shown.view, &QOpenGLWidget::frameSwapped);
        // The macro runs the event loop while it waits, so ten frames within ten seconds must come
        // from the view's own repainting.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 10, 10000);
    }
};

QTEST_MAIN(ObjectViewTest)
#include "test_object_view.moc"
