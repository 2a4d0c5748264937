/*
 * Routes the toolkit's logging to a live LogCapture through a file-level pointer, since a message
 * handler is a plain function with no object. The constructor sets the pointer before installing
 * the handler; the destructor undoes both in reverse.
 */
#include "tests/support/LogCapture.h"

namespace {
LogCapture* active = nullptr;

void record(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (!active)
        return;
    active->lines.push_back({type, text});
    if (active->onLine)
        active->onLine(active->lines.back());
}
} // namespace

LogCapture::LogCapture() {
    active = this;
    previous = qInstallMessageHandler(record);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previous);
    active = nullptr;
}

QStringList LogCapture::infoTexts() const {
    QStringList texts;
    for (const Line& line : lines) {
        if (line.type == QtInfoMsg)
            texts << line.text;
    }
    return texts;
}
