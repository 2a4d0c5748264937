/*
 * Puts test bytes on disk and loads them through Mesh's own constructor, and swaps the locale's
 * codec for the length of a scope. A file that cannot be written ends the program through qFatal.
 */
#include "tests/support/MeshFixture.h"

#include <QFile>

namespace {
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
}
} // namespace

MeshFixture::MeshFixture(const QByteArray& vertexBytes, const QByteArray& indexBytes) {
    if (!folder.isValid())
        qFatal("cannot make a temporary folder");
    writeFile(vertexPath(), vertexBytes);
    writeFile(indexPath(), indexBytes);
}

QString MeshFixture::vertexPath() const {
    return folder.filePath("face-vertices.txt");
}

QString MeshFixture::indexPath() const {
    return folder.filePath("face-index.txt");
}

std::unique_ptr<Mesh> MeshFixture::load() const {
    return std::make_unique<Mesh>(vertexPath(), indexPath());
}

std::unique_ptr<Mesh> meshFrom(const QByteArray& vertexBytes, const QByteArray& indexBytes) {
    // The temporary fixture lives until this statement ends: the files are there while Mesh loads
    // and gone when the caller gets it.
    return MeshFixture(vertexBytes, indexBytes).load();
}

// The old codec is saved in the initialiser, before the body replaces it.
LocaleCodec::LocaleCodec(const char* name)
    : previous(QTextCodec::codecForLocale()) {
    QTextCodec::setCodecForLocale(QTextCodec::codecForName(name));
}

LocaleCodec::~LocaleCodec() {
    QTextCodec::setCodecForLocale(previous);
}
