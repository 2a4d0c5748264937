// Loading the compiled-in mesh in a fresh process, against the floor under any loader that keeps
// the toolkit's text stream and conversions: the same line reads and the same conversions of the
// same fields over the same bytes, keeping nothing.
//   load_mesh loader|floor
// prints the seconds the work took; run.sh runs the two in turns, a new process each time.

#include "mesh/LineFields.h"
#include "mesh/LinePieces.h"
#include "mesh/Mesh.h"
#include "mesh/QtCompat.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace {

void dropInfoMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

// Reads every line of the file and converts its first three fields as the loader does; the sum
// keeps the compiler from dropping the work.
template <typename Number> double convertEveryLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    qtcompat::LocaleTextStream stream(file);
    QString line;
    qtcompat::StringPart fields[fieldsUsed];
    double sum = 0;
    while (stream.readLineInto(&line)) {
        if (firstFields(line, fields) < fieldsUsed)
            continue;
        for (const qtcompat::StringPart& field : fields) {
            Number value;
            convertField(field, value);
            sum += value;
        }
    }
    return sum;
}

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s loader [THREADS] | single | floor\n", program);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3)
        return usage(argv[0]);
    const bool floor = std::strcmp(argv[1], "floor") == 0;
    const bool single = std::strcmp(argv[1], "single") == 0;
    if ((!floor && !single && std::strcmp(argv[1], "loader") != 0) ||
        ((floor || single) && argc == 3))
        return usage(argv[0]);
    PieceSplit split = PieceSplit::forThisMachine();
    if (single)
        split = {std::numeric_limits<std::size_t>::max(), 1};
    if (argc == 3) {
        bool counted = false;
        split.threads = QString(argv[2]).toUInt(&counted);
        if (!counted || split.threads < 1)
            return usage(argv[0]);
    }
    qInstallMessageHandler(dropInfoMessages);

    QElapsedTimer clock;
    clock.start();
    double check = 0;
    std::unique_ptr<Mesh> mesh; // freed after the clock stops, as the viewer frees it at exit
    if (floor) {
        check = convertEveryLine<double>(Mesh::builtInVertexPath) +
                convertEveryLine<int>(Mesh::builtInIndexPath);
    } else {
        mesh = std::make_unique<Mesh>(Mesh::builtInVertexPath, Mesh::builtInIndexPath, split);
        check = double(mesh->vertices.size() + mesh->faces.size());
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (check == 0)
        qFatal("the compiled-in mesh is empty");
    std::printf("%.6f\n", seconds);
    return 0;
}
