#pragma once

// Every name that differs between Qt 5.15 and Qt 6, so that the rest of the code builds on both
// unchanged and behaves the same on both. Nothing outside this header tests QT_VERSION.

#include <QFile>
#include <QString>
#include <QTextCodec>
#include <QTextStream>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QStringView>
#else
#include <QStringRef>
#endif

namespace qtcompat {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
// A part of a QString without a copy.
using StringPart = QStringView;

inline StringPart partOf(const QString& text, int start, int length) {
    return QStringView(text).mid(start, length);
}

// Qt 5's base-10 QString::toInt: white space of any kind around the number is skipped, U+2212
// MINUS SIGN is a minus as '-' is, and a part holding a NUL does not convert (0). Qt 6.4's skips
// ASCII white space only, so that a no-break space spoils the number, refuses U+2212 ("−1" reads
// as 0), and stops at a NUL, reading "1\0" as 1. (Its toDouble takes U+2212 as Qt 5's does.)
inline int toInt(StringPart part) {
    constexpr QChar minusSign(0x2212);
    if (part.contains(QChar(0)))
        return 0;
    if (!part.contains(minusSign))
        return part.trimmed().toInt(nullptr, 10);
    return part.toString().replace(minusSign, QLatin1Char('-')).trimmed().toInt(nullptr, 10);
}
#else
using StringPart = QStringRef;

inline StringPart partOf(const QString& text, int start, int length) {
    return QStringRef(&text, start, length);
}

inline int toInt(StringPart part) {
    return part.toInt(nullptr, 10);
}
#endif

inline StringPart partOf(const QString& text) {
    return partOf(text, 0, int(text.size()));
}

// QString::toDouble, the same on both: failure reported in *converted.
inline double toDouble(StringPart part, bool* converted) {
    return part.toDouble(converted);
}

// High-DPI scaling as Qt 5 does it; called before the application object. Qt 5 scales the
// window for the screen's DPI only when asked to (QT_AUTO_SCREEN_SCALE_FACTOR=1), rounding the
// factor to a whole number, and otherwise only by QT_SCALE_FACTOR; Qt 6 always scales for the
// screen, passing fractions through, so that a 120 or 192 dpi desktop would get other pixels.
// On Qt 6 the screen's factor is therefore used only where Qt 5 would use it, rounded as Qt 5
// rounds it, unless Qt 6's own variables say otherwise. QT_SCALE_FACTOR works on both.
inline void scaleAsQt5() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING",
                qEnvironmentVariableIntValue("QT_AUTO_SCREEN_SCALE_FACTOR") != 0 ? "1" : "0");
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR_ROUNDING_POLICY"))
        qputenv("QT_SCALE_FACTOR_ROUNDING_POLICY", "Round");
#endif
}

// The lines of a mesh file, decoded as Qt 5's QTextStream decodes a file by default: by the
// byte-order mark at its start (UTF-8, UTF-16 or UTF-32), else in the locale's encoding,
// QTextCodec::codecForLocale(), which a program may change. Qt 6's stream knows no locale codec
// and reads UTF-8 unless told otherwise, so there the file is decoded by Qt 5's codecs
// (Core5Compat) in one go and the stream reads the decoded text: the lines come out the same.
class LocaleTextStream {
public:
    // file is open for reading.
    explicit LocaleTextStream(QFile& file)
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        : text(decoded(file.readAll()))
        , stream(&text, QIODevice::ReadOnly)
#else
        : stream(&file)
#endif
    {
    }

    bool readLineInto(QString* line) {
        return stream.readLineInto(line);
    }

private:
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    static QString decoded(const QByteArray& bytes) {
        QTextCodec* const codec = QTextCodec::codecForUtfText(bytes, QTextCodec::codecForLocale());
        QString text = QTextDecoder(codec).toUnicode(bytes);
        if (codec->mibEnum() == 106)
            dropMarkAsQt5Does(bytes, text);
        return text;
    }

    // Qt 5's stream decodes 16 KiB at a time, and its UTF-8 decoder drops a byte-order mark that
    // is the first text outside ASCII when it starts a piece or is split between two; elsewhere
    // the mark is kept as U+FEFF, as Qt 6 keeps it everywhere but at the start of the file.
    static void dropMarkAsQt5Does(const QByteArray& bytes, QString& text) {
        constexpr qsizetype piece = 16384; // Qt 5's QTEXTSTREAM_BUFFERSIZE
        qsizetype at = 0;
        while (at < bytes.size() && uchar(bytes[at]) < 0x80)
            ++at;
        const qsizetype inPiece = at % piece;
        if (at == 0 || (inPiece != 0 && inPiece < piece - 2) || bytes.mid(at, 3) != "\xEF\xBB\xBF")
            return;
        // Each ASCII byte before it is one character.
        if (text.size() > at && text[at] == QChar(0xFEFF))
            text.remove(at, 1);
    }

    QString text;
#endif
    QTextStream stream;
};

} // namespace qtcompat
