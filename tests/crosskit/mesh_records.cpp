// mesh_records LIST: loads each pair of mesh files that LIST names and prints everything the
// loader made of them, so that two builds can be compared as text (tests/crosskit/compare.py).
// LIST has a line "ENCODING<TAB>VERTEX FILE<TAB>INDEX FILE" a pair; ENCODING is the locale's
// codec for that pair (the text stream's encoding without a byte-order mark). Coordinates are
// printed as their bits, faces as positions in the vertex list, log lines escaped.

#include "mesh/Mesh.h"

#include <QByteArray>
#include <QFile>
#include <QTextCodec>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

void printLogLine(QtMsgType type, const QMessageLogContext&, const QString& text) {
    const QByteArray bytes = text.toUtf8().toPercentEncoding(" !\"#$&'()*+,-./:;<=>?@[]^_`{|}~");
    std::printf("log %d %s\n", int(type), bytes.constData());
}

std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void printRecords(const Mesh& mesh) {
    std::unordered_map<const Vertex*, long long> positions;
    std::printf("vertices %zu\n", mesh.vertices.size());
    for (const Vertex* v : mesh.vertices) {
        positions.emplace(v, (long long)positions.size());
        std::printf("v %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n", bitsOf(v->x), bitsOf(v->y),
                    bitsOf(v->z));
    }
    const auto position = [&positions](const Vertex* v) {
        const auto found = positions.find(v);
        return found == positions.end() ? -1LL : found->second;
    };
    std::printf("faces %zu\n", mesh.faces.size());
    for (const Face* f : mesh.faces)
        std::printf("f %lld %lld %lld\n", position(f->a), position(f->b), position(f->c));
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIST\n", argv[0]);
        return 2;
    }
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 2;
    }
    qInstallMessageHandler(printLogLine);
    for (QByteArray line; !(line = list.readLine()).isEmpty();) {
        const QList<QByteArray> fields = line.trimmed().split('\t');
        QTextCodec* const codec =
            fields.size() == 3 ? QTextCodec::codecForName(fields[0]) : nullptr;
        if (!codec) {
            std::fprintf(stderr, "%s: not ENCODING<TAB>VERTICES<TAB>INDICES: %s", argv[0],
                         line.constData());
            return 2;
        }
        QTextCodec::setCodecForLocale(codec);
        std::printf("pair %s %s %s\n", fields[0].constData(), fields[1].constData(),
                    fields[2].constData());
        std::fflush(stdout);
        const Mesh mesh(QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2]));
        printRecords(mesh);
    }
    return 0;
}
