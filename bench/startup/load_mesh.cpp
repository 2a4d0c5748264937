// Loading the compiled-in mesh in a fresh process, against the floor under any loader that keeps
// the toolkit's text stream and conversions: the same line reads and the same conversions of the
// same fields over the same bytes, keeping nothing.
//   load_mesh loader|floor
// prints the seconds the work took; run.sh runs the two in turns, a new process each time.

#include "mesh/Mesh.h"
#include "mesh/QtCompat.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void dropInfoMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

// The line's first three fields, found with one scan for commas, as cheaply as a loader can.
bool firstThreeFields(const QString& line, qtcompat::StringPart (&fields)[3]) {
    const QChar* const text = line.constData();
    const int length = line.size();
    int found = 0;
    int start = 0;
    for (int i = 0; found < 3; ++i) {
        if (i == length || text[i] == QLatin1Char(',')) {
            fields[found++] = qtcompat::partOf(line, start, i - start);
            if (i == length)
                break;
            start = i + 1;
        }
    }
    return found == 3;
}

// Reads every line of the file and converts its first three fields; the sum keeps the compiler
// from dropping the work.
template <typename Convert> double convertEveryLine(const QString& path, Convert convert) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    qtcompat::LocaleTextStream stream(file);
    QString line;
    qtcompat::StringPart fields[3];
    double sum = 0;
    while (stream.readLineInto(&line)) {
        if (firstThreeFields(line, fields))
            sum += convert(fields[0]) + convert(fields[1]) + convert(fields[2]);
    }
    return sum;
}

double coordinate(qtcompat::StringPart field) {
    bool converted = false;
    const double value = qtcompat::toDouble(field, &converted);
    return converted ? value : 0.0;
}

double corner(qtcompat::StringPart field) {
    return qtcompat::toInt(field);
}

} // namespace

int main(int argc, char* argv[]) {
    const bool floor = argc == 2 && std::strcmp(argv[1], "floor") == 0;
    if (argc != 2 || (!floor && std::strcmp(argv[1], "loader") != 0)) {
        std::fprintf(stderr, "usage: %s loader|floor\n", argv[0]);
        return 2;
    }
    qInstallMessageHandler(dropInfoMessages);

    QElapsedTimer clock;
    clock.start();
    double check = 0;
    std::unique_ptr<Mesh> mesh; // freed after the clock stops, as the viewer frees it at exit
    if (floor) {
        check = convertEveryLine(Mesh::builtInVertexPath, coordinate) +
                convertEveryLine(Mesh::builtInIndexPath, corner);
    } else {
        mesh = std::make_unique<Mesh>();
        check = double(mesh->vertices.size() + mesh->faces.size());
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (check == 0)
        qFatal("the compiled-in mesh is empty");
    std::printf("%.6f\n", seconds);
    return 0;
}
