// Loading the compiled-in mesh in a fresh process, against two floors: under any loader that
// keeps the toolkit's text stream and conversions, the same line reads and the same conversions
// of the same fields over the same bytes, keeping nothing (floor); and under any loader of these
// bytes at all, std::from_chars over the same pieces on as many threads into one array, with a
// line count (fromchars).
//   load_mesh loader [THREADS] | single | floor | fromchars [THREADS]
// prints the seconds the work took; run.sh runs them in turns, a new process each time.

#include "mesh/LineFields.h"
#include "mesh/LinePieces.h"
#include "mesh/Mesh.h"
#include "mesh/QtCompat.h"

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <charconv>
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

// The first three fields of every line of the file's bytes converted by std::from_chars, in the
// loader's pieces on its threads; each piece writes from where its bytes start over 2 (a field
// takes two bytes at least), so that the pieces share one array. Returns the lines.
template <typename Number> std::size_t convertOnEveryCore(const QString& path, PieceSplit split) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    const auto* text = reinterpret_cast<const char*>(file.map(0, file.size()));
    if (!text)
        qFatal("cannot map %s", qPrintable(path));
    const char* const end = text + file.size();
    const std::vector<ByteRange> pieces = cutAtLineEnds(text, end, split.pieceBytes);
    // Not value-initialised: only the pages written count, as the loader's records.
    const std::unique_ptr<Number[]> numbers(new Number[std::size_t(file.size()) / 2 + 3]);
    std::atomic<std::size_t> lines{0};
    runOnThreads(
        pieces.size(), split.threads,
        [&](std::size_t i) {
            Number* out = numbers.get() + (pieces[i].begin - text) / 2;
            std::size_t pieceLines = 0;
            for (const char* p = pieces[i].begin; p < pieces[i].end; ++pieceLines) {
                for (int field = 0; field < fieldsUsed; ++field) {
                    p = std::from_chars(p, pieces[i].end, *out++).ptr;
                    if (p < pieces[i].end && *p == ',')
                        ++p;
                }
                while (p < pieces[i].end && *p++ != '\n') {
                }
            }
            lines += pieceLines;
        },
        [](std::size_t) {});
    return lines;
}

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s loader [THREADS] | single | floor | fromchars [THREADS]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3)
        return usage(argv[0]);
    const bool floor = std::strcmp(argv[1], "floor") == 0;
    const bool single = std::strcmp(argv[1], "single") == 0;
    const bool fromChars = std::strcmp(argv[1], "fromchars") == 0;
    if ((!floor && !single && !fromChars && std::strcmp(argv[1], "loader") != 0) ||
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
    } else if (fromChars) {
        check = double(convertOnEveryCore<double>(Mesh::builtInVertexPath, split) +
                       convertOnEveryCore<int>(Mesh::builtInIndexPath, split));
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
