#include "mesh/EarlyMeshLoad.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MeshContents.h"
#include "tests/support/MeshFixture.h"
#include "tests/support/Pixels.h"
#include "view/ObjectView.h"

#include <QOpenGLContext>
#include <QPoint>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A shown view, drawing a mesh made of the given bytes.
struct ShownView {
    explicit ShownView(const QSize& size = {400, 300}) {
        view.resize(size);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qFatal("the view was not shown within 5 s");
    }

    void show(const QByteArray& vertexBytes, const QByteArray& indexBytes = {}) {
        view.model = meshFrom(vertexBytes, indexBytes);
    }

    Pixels frame() { return Pixels(view.grabFramebuffer()); }

    // The default light gives 1.2 times the colour drawn, clamped: anything from 0.84 up comes
    // out at full strength. Without its ambient part a pixel shows the colour as drawn.
    void takeAwayTheAmbientLight() {
        view.makeCurrent();
        const GLfloat none[] = {0, 0, 0, 1};
        // Straight from the system's OpenGL library, as the view itself calls it: the toolkit's
        // wrappers of the fixed-function calls are reached differently in Qt 5 and Qt 6.
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        view.doneCurrent();
    }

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

    // A view made while an early load runs holds its mesh from then on, and the mesh is whole
    // once show() has returned, before the first frame: the same records and log lines as a
    // mesh that read the files itself.
    void finishesAnEarlyLoadWhenShown() {
        Coordinates expected;
        Corners expectedFaces;
        QStringList expectedLog;
        {
            LogCapture log;
            const Mesh alone;
            expected = coordinatesOf(alone);
            expectedFaces = cornersOf(alone);
            expectedLog = log.infoTexts();
        }
        const EarlyMeshLoad early;
        LogCapture log;
        ObjectView view;
        const Mesh* const model = view.model.get();
        QVERIFY(model->vertices.empty());
        view.resize(400, 300);
        view.show();
        QCOMPARE(view.model.get(), model);
        QVERIFY(sameBits(coordinatesOf(*model), expected));
        QCOMPARE(cornersOf(*model), expectedFaces);
        QCOMPARE(log.infoTexts(), expectedLog);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(Pixels(view.grabFramebuffer()).red > 1000);
    }

    // The fixed-function calls need a desktop OpenGL context without a core profile: both
    // toolkits' default (2.0, no profile), which nothing changes.
    void drawsInAFixedFunctionContext() {
        ShownView shown;
        QOpenGLContext* const context = shown.view.context();
        QVERIFY(context);
        QVERIFY(!context->isOpenGLES());
        QVERIFY(context->format().profile() != QSurfaceFormat::CoreProfile);
        shown.view.makeCurrent();
        QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
        GLint matrixMode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode); // gone from a core profile
        QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
        QCOMPARE(matrixMode, GLint(GL_PROJECTION)); // left by the last paint
        shown.view.doneCurrent();
    }

    void showsTheHeadAsRedPointsFillingTheHeight() {
        ShownView shown;
        const Pixels frame = shown.frame();
        QVERIFY(frame.red > 1000);
        QCOMPARE(frame.green, 0);
        QCOMPARE(frame.other, 0); // lighting leaves the colour pure
        QVERIFY(frame.black > frame.red);
        // y from -0.5 to 0.5 covers the view from its top row to its bottom row, both drawn.
        QVERIFY2(frame.redBounds.top() == 0 && frame.redBounds.bottom() == frame.height - 1,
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
        QTest::newRow("upper right")
            << QByteArray("0.25,0.25,0") << 1.0 << wide << QPointF(0.75, 0.25);
        QTest::newRow("lower left")
            << QByteArray("-0.25,-0.25,0.1") << 1.0 << wide << QPointF(0.25, 0.75);
        QTest::newRow("depth does not move it")
            << QByteArray("0.25,0,-0.4") << 1.0 << wide << QPointF(0.75, 0.5);
        // Depth is flattened, not merely kept within -1 to 1, so nothing is clipped for it.
        QTest::newRow("far in front")
            << QByteArray("0.25,0,5") << 1.0 << wide << QPointF(0.75, 0.5);
        QTest::newRow("far behind")
            << QByteArray("-0.25,0,-5") << 1.0 << wide << QPointF(0.25, 0.5);
        QTest::newRow("stretched with the view")
            << QByteArray("0.25,0.25,0") << 1.0 << QSize(200, 400) << QPointF(0.75, 0.25);
        QTest::newRow("scale 0 collapses to the centre")
            << QByteArray("0.4,-0.3,0.2") << 0.0 << wide << QPointF(0.5, 0.5);
        QTest::newRow("scale 0.5") << QByteArray("0.5,0.5,0") << 0.5 << wide << QPointF(0.75, 0.25);
        QTest::newRow("scale 2 doubles")
            << QByteArray("0.125,-0.125,0") << 2.0 << wide << QPointF(0.75, 0.75);
        QTest::newRow("scale 2 crops") << QByteArray("0,0.4,0") << 2.0 << wide << QPointF();
        // The outermost model values land on the outermost pixels, not beyond them.
        QTest::newRow("top edge") << QByteArray("0,0.5,0") << 1.0 << wide << QPointF(0.5, 0);
        QTest::newRow("bottom edge") << QByteArray("0,-0.5,0") << 1.0 << wide << QPointF(0.5, 1);
        QTest::newRow("left edge") << QByteArray("-0.5,0,0") << 1.0 << wide << QPointF(0, 0.5);
        QTest::newRow("right edge") << QByteArray("0.5,0,0") << 1.0 << wide << QPointF(1, 0.5);
        QTest::newRow("upper right corner")
            << QByteArray("0.5,0.5,0") << 1.0 << QSize(200, 400) << QPointF(1, 0);
        QTest::newRow("lower left corner")
            << QByteArray("-0.5,-0.5,0") << 1.0 << QSize(201, 301) << QPointF(0, 1);
        QTest::newRow("scale 2 edge") << QByteArray("0.25,-0.25,0") << 2.0 << wide << QPointF(1, 1);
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
        const QPointF actual = QRectF(frame.redBounds).center();
        QVERIFY2((actual - expected).manhattanLength() <= 2,
                 qPrintable(QString("drawn at %1,%2").arg(actual.x()).arg(actual.y())));
        const QRect& at = frame.redBounds;
        if (where.x() == 0)
            QCOMPARE(at.left(), 0);
        if (where.x() == 1)
            QCOMPARE(at.right(), size.width() - 1);
        if (where.y() == 0)
            QCOMPARE(at.top(), 0);
        if (where.y() == 1)
            QCOMPARE(at.bottom(), size.height() - 1);
    }

    // Every vertex of the head is drawn within a pixel of where (2·x, 2·y) puts it on the view,
    // those on its top and bottom rows included.
    void drawsEveryVertexOfTheHeadWhereItBelongs() {
        ShownView shown;
        const QImage image = shown.view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        const auto red = [&image](int column, int row) {
            return image.rect().contains(column, row) &&
                   (image.pixel(column, row) & RGB_MASK) == (qRgb(255, 0, 0) & RGB_MASK);
        };
        int misplaced = 0;
        QString first;
        for (const Vertex* v : shown.view.model->vertices) {
            const double column = (1 + 2 * v->x) * image.width() / 2;
            const double row = (1 - 2 * v->y) * image.height() / 2;
            bool found = false;
            // Pixels whose centres lie within one pixel of that point, on both axes.
            for (int c = int(std::floor(column - 1.5)); c <= int(column + 0.5) && !found; ++c) {
                for (int r = int(std::floor(row - 1.5)); r <= int(row + 0.5) && !found; ++r) {
                    found = std::abs(c + 0.5 - column) <= 1 && std::abs(r + 0.5 - row) <= 1 &&
                            red(c, r);
                }
            }
            if (!found && misplaced++ == 0)
                first = QString("%1,%2 (pixel %3,%4)").arg(v->x).arg(v->y).arg(column).arg(row);
        }
        QVERIFY2(misplaced == 0,
                 qPrintable(QString("%1 vertices not drawn where they belong, the first %2")
                                .arg(misplaced)
                                .arg(first)));
    }

    // An edge along the border of the square from -0.5 to 0.5 is drawn on the outermost row or
    // column, from one end to the other.
    void drawsEdgesAlongTheBorder_data() {
        QTest::addColumn<QByteArray>("vertices");
        QTest::addColumn<Qt::Edge>("border");

        // Each a triangle with one edge along the border, over a quarter to three quarters of it,
        // and its third corner at the centre.
        QTest::newRow("top") << QByteArray("-0.25,0.5,0\n0.25,0.5,0\n0,0,0\n") << Qt::TopEdge;
        QTest::newRow("bottom") << QByteArray("-0.25,-0.5,0\n0.25,-0.5,0\n0,0,0\n")
                                << Qt::BottomEdge;
        QTest::newRow("left") << QByteArray("-0.5,-0.25,0\n-0.5,0.25,0\n0,0,0\n") << Qt::LeftEdge;
        QTest::newRow("right") << QByteArray("0.5,-0.25,0\n0.5,0.25,0\n0,0,0\n") << Qt::RightEdge;
    }

    void drawsEdgesAlongTheBorder() {
        QFETCH(QByteArray, vertices);
        QFETCH(Qt::Edge, border);

        ShownView shown;
        shown.show(vertices, "0,1,2\r\n");
        shown.view.wireframe = true;
        const QImage image = shown.view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        const bool across = border == Qt::TopEdge || border == Qt::BottomEdge;
        const int length = across ? image.width() : image.height();
        const int line = border == Qt::TopEdge || border == Qt::LeftEdge ? 0
                         : across                                        ? image.height() - 1
                                                                         : image.width() - 1;
        int green = 0;
        for (int i = length / 4 + 1; i < 3 * length / 4 - 1; ++i) {
            const QRgb pixel = across ? image.pixel(i, line) : image.pixel(line, i);
            green += (pixel & RGB_MASK) == (qRgb(0, 255, 0) & RGB_MASK) ? 1 : 0;
        }
        QCOMPARE(green, 3 * length / 4 - 1 - (length / 4 + 1));
    }

    void headAtScaleTwoIsCutAtTopAndBottom() {
        ShownView shown;
        const int atOne = shown.frame().redBounds.width();
        shown.view.scale = 2.0;
        const Pixels frame = shown.frame();
        QVERIFY(frame.red > 0);
        QVERIFY(frame.redBounds.top() <= 1 && frame.redBounds.bottom() >= frame.height - 2);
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
        QVERIFY(frame.green >= 4 * 190);
        const int edgePixels = frame.green;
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

        // Drawn in full red and full green, not merely bright enough for the light to clamp.
        shown.takeAwayTheAmbientLight();
        frame = shown.frame();
        QCOMPARE(frame.other, 0);
        QCOMPARE(frame.red, 4);
        shown.view.wireframe = true;
        frame = shown.frame();
        QCOMPARE(frame.other, 0);
        QCOMPARE(frame.green, edgePixels);
    }

    // A mesh longer than a batch draws the same picture as its distinct points or triangles
    // drawn once: nothing is lost or added where one batch ends and the next begins.
    void drawsAcrossBatchesAsInOne_data() {
        QTest::addColumn<bool>("wireframe");
        QTest::newRow("points") << false;
        QTest::newRow("edges") << true;
    }

    void drawsAcrossBatchesAsInOne() {
        QFETCH(bool, wireframe);
        const int batch =
            wireframe ? ObjectView::verticesPerBatch / 6 : ObjectView::verticesPerBatch;
        const int count = 2 * batch + 5; // odd, ending in a part batch
        const std::vector<int> markers = {0,         batch - 1, batch, batch + 1, 2 * batch - 1,
                                          2 * batch, count - 1};
        const auto vertexLine = [](double x, double y) {
            return QByteArray::number(x) + ',' + QByteArray::number(y) + ",0\n";
        };
        const auto faceLine = [](int k) {
            return QByteArray::number(3 * k) + ',' + QByteArray::number(3 * k + 1) + ',' +
                   QByteArray::number(3 * k + 2) + '\n';
        };
        // Marker k has a place of its own, left to right: a point, or a small triangle of
        // vertices 3k to 3k + 2.
        const auto markerX = [](size_t k) { return -0.45 + 0.13 * double(k); };
        QByteArray markerVertices, markerFaces;
        for (size_t k = 0; k < markers.size(); ++k) {
            const double x = markerX(k);
            if (!wireframe) {
                markerVertices += vertexLine(x, 0.3);
                continue;
            }
            markerVertices += vertexLine(x, 0.3) + vertexLine(x + 0.1, 0.3) + vertexLine(x, 0.1);
            markerFaces += faceLine(int(k));
        }
        // The long mesh: each marker at its index, every other point at the centre and every
        // other face the first marker's triangle again.
        QByteArray vertices = wireframe ? markerVertices : QByteArray();
        QByteArray faces;
        size_t next = 0;
        for (int i = 0; i < count; ++i) {
            const bool marked = next < markers.size() && markers[next] == i;
            if (wireframe)
                faces += faceLine(marked ? int(next) : 0);
            else
                vertices += marked ? vertexLine(markerX(next), 0.3) : "0,0,0\n";
            next += marked ? 1 : 0;
        }
        if (!wireframe)
            markerVertices += "0,0,0\n";

        ShownView shown;
        shown.view.wireframe = wireframe;
        shown.show(markerVertices, markerFaces);
        const QImage once = shown.view.grabFramebuffer();
        const Pixels frame(once);
        if (wireframe) {
            // From the first triangle's left corner to the last one's right, on a 400 × 300 view.
            QVERIFY(qAbs(frame.greenBounds.left() - 20) <= 1);
            QVERIFY(qAbs(frame.greenBounds.right() - 372) <= 1);
        } else {
            QCOMPARE(frame.red, int(markers.size()) + 1);
        }
        shown.show(vertices, faces);
        QCOMPARE(shown.view.model->vertices.size(), size_t(wireframe ? 3 * markers.size() : count));
        QCOMPARE(shown.view.model->faces.size(), size_t(wireframe ? count : 0));
        QCOMPARE(shown.view.grabFramebuffer(), once);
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

    // Showing sizes the view, and the base draws a frame at once after a resize; the window
    // paints the view again before composing, so that frame would only double the wait.
    void drawsTheFirstFrameOnce() {
        struct CountingView : ObjectView {
            void paintGL() override {
                ++paints;
                ObjectView::paintGL();
            }
            int paints = 0;
        };
        LogCapture log;
        CountingView view;
        int paintsBeforeFirstFrame = -1;
        connect(&view, &QOpenGLWidget::frameSwapped, &view, [&] {
            if (paintsBeforeFirstFrame < 0)
                paintsBeforeFirstFrame = view.paints;
        });
        view.resize(400, 300);
        view.show();
        QTRY_VERIFY2_WITH_TIMEOUT(paintsBeforeFirstFrame >= 0, "no frame within 10 s", 10000);
        QCOMPARE(paintsBeforeFirstFrame, 1);
    }

    void repaintsWithNoInput() {
        ShownView shown;
        QSignalSpy frames(&shown.view, &QOpenGLWidget::frameSwapped);
        QTRY_VERIFY2_WITH_TIMEOUT(
            frames.count() >= 10,
            qPrintable(QString("%1 frames of 10 within 10 s").arg(frames.count())), 10000);
    }
};

QTEST_MAIN(ObjectViewTest)
#include "test_object_view.moc"
