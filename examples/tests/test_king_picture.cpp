// The README's example as a user first sees it: the king, imported as the README imports it
// (--up z), in the real window at start-up. Its first frame, in points, draws thousands of
// them: a king that stands upright in the middle of the view, filling its height.

#include "app/MainWindow.h"
#include "tests/support/Pixels.h"
#include "view/ObjectView.h"

#include <QTest>

#include <cmath>

namespace {

// The width of the red in a band of rows: the bottom of the king is its foot, 1.0 across, the
// top its cross, whose upright is 0.1 across.
int redWidthOfRows(const QImage& frame, int firstRow, int rows) {
    return Pixels(frame.copy(0, firstRow, frame.width(), rows)).redBounds.width();
}

} // namespace

class KingPictureTest : public QObject {
    Q_OBJECT

private slots:
    void firstFrameShowsTheKingUpright() {
        MainWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&window), "the window was not shown within 5 s");
        auto* view = window.findChild<ObjectView*>("openGLWidget");
        QVERIFY(view);
        QVERIFY(!view->wireframe);
        const QImage image = view->grabFramebuffer();
        const Pixels frame(image);

        QVERIFY2(frame.red >= 2000, qPrintable(QString("%1 points lit").arg(frame.red)));
        QCOMPARE(frame.red + frame.black, frame.width * frame.height);
        // Fitted by its height, the larger of the two: 0.405 of the view's width.
        QCOMPARE(frame.redBounds.top(), 0);
        QCOMPARE(frame.redBounds.bottom(), frame.height - 1);
        const double wide = 0.404916 * (frame.width - 1);
        QVERIFY2(
            std::abs(frame.redBounds.width() - wide) <= 2,
            qPrintable(QString("%1 pixels wide, not %2").arg(frame.redBounds.width()).arg(wide)));
        QVERIFY2(std::abs(frame.redBounds.center().x() - (frame.width - 1) / 2.0) <= 1.5,
                 qPrintable(QString("centred on column %1").arg(frame.redBounds.center().x())));
        // Foot down, cross up: lying or upside down, the two bands would be alike or swapped.
        const int band = frame.height / 30;
        const int foot = redWidthOfRows(image, frame.height - band, band);
        const int cross = redWidthOfRows(image, 0, band);
        QVERIFY2(foot > 5 * cross, qPrintable(QString("the bottom rows are %1 pixels wide, the "
                                                      "top ones %2")
                                                  .arg(foot)
                                                  .arg(cross)));
    }
};

QTEST_MAIN(KingPictureTest)
#include "test_king_picture.moc"
