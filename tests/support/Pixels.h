#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>

// What a frame read back from the view holds.
struct Pixels {
    explicit Pixels(const QImage& image);

    int black = 0;
    int red = 0;
    int green = 0;
    int other = 0;
    QRect redBounds;   // smallest rectangle holding every pure red pixel
    QRect greenBounds; // the same for pure green

    int width;
    int height;
};
