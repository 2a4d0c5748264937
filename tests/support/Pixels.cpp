/*
 * Counts a frame's pixels by exact colour in one pass, growing the bounds of the red and green
 * ones.
 */
#include "tests/support/Pixels.h"

Pixels::Pixels(const QImage& frame)
    : width(frame.width())
    , height(frame.height()) {
    // Whatever the frame's format, the cast below needs 32-bit pixels.
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < image.height(); ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int column = 0; column < image.width(); ++column) {
            const QRgb pixel = line[column] & RGB_MASK;
            if (pixel == (qRgb(0, 0, 0) & RGB_MASK)) {
                ++black;
            } else if (pixel == (qRgb(255, 0, 0) & RGB_MASK)) {
                ++red;
                // United with a null rectangle, the first pixel stands alone; red at (2,3) and
                // (5,4) spans 4 x 2.
                redBounds |= QRect(column, row, 1, 1);
            } else if (pixel == (qRgb(0, 255, 0) & RGB_MASK)) {
                ++green;
                greenBounds |= QRect(column, row, 1, 1);
            } else {
                ++other;
            }
        }
    }
}
