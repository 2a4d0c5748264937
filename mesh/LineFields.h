#pragma once

// A mesh file's line as the loader reads it through the toolkit: its first three
// comma-separated fields and their conversions. The start-up benchmark's floor reads lines the
// same way. Inline, as they run once a line.

#include "mesh/MeshFiles.h"
#include "mesh/PlainNumber.h"
#include "mesh/QtCompat.h"

#include <QString>

// Splits at every comma, keeping empty parts, and returns how many of the first three
// fields the line has. Later fields are not looked at. One pass over the characters: a
// search and a bounds-checked sub-string per field cost more than the scan itself.
inline int firstFields(const QString& line, qtcompat::StringPart (&fields)[fieldsUsed]) {
    const QChar* const text = line.constData();
    const int length = line.size();
    int found = 0;
    int start = 0;
    for (int i = 0; found < fieldsUsed; ++i) {
        if (i == length || text[i] == QLatin1Char(MeshFiles::separator)) {
            fields[found++] = qtcompat::partOf(line, start, i - start);
            if (i == length)
                break;
            start = i + 1;
        }
    }
    return found;
}

// The toolkit's conversions, locale-independent; a field that does not convert reads as 0.
// toDouble is checked, because for a number out of a double's range it reports failure but
// returns an infinity.
inline void convertField(qtcompat::StringPart field, double& value) {
    bool converted = false;
    value = qtcompat::toDouble(field, &converted);
    if (!converted)
        value = 0.0;
}

inline void convertField(qtcompat::StringPart field, int& value) {
    value = qtcompat::toInt(field);
}
