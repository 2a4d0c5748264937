#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <vector>

// Records every message sent through the toolkit's logging while it lives.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines;

    // Called with each line as it comes, for a test that must see what else holds at that
    // moment.
    std::function<void(const Line&)> onLine;

    // The texts of the info-level lines, in order.
    QStringList infoTexts() const;

private:
    QtMessageHandler previous;
};
