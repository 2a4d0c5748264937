#include "mesh/EarlyMeshLoad.h"
#include "mesh/LinePieces.h"
#include "mesh/Mesh.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MeshContents.h"
#include "tests/support/MeshFixture.h"
#include "tests/support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QResource>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Each compiled-in file is one piece, so the head loads on the calling thread alone.
TEST(BuiltInMesh, IsOnePieceAFile) {
    const PieceSplit split = PieceSplit::forThisMachine();
    EXPECT_GE(split.threads, 1u);
    for (const QString& path : {Mesh::builtInVertexPath, Mesh::builtInIndexPath}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
        const QByteArray text = file.readAll();
        EXPECT_EQ(cutAtLineEnds(text.constData(), text.constData() + text.size(), split.pieceBytes)
                      .size(),
                  1u)
            << qPrintable(path);
    }
}

TEST(BuiltInMesh, LoadsTheCompiledInHead) {
    LogCapture log;
    const Mesh mesh;
    EXPECT_EQ(log.infoTexts(), QStringList{'"' + QDir::currentPath() + '"'});

    ASSERT_EQ(mesh.vertices.size(), size_t(7061));
    ASSERT_EQ(mesh.faces.size(), size_t(13803));
    const auto& v = mesh.vertices;
    const Face* first = mesh.faces.front();
    const Face* last = mesh.faces.back();
    EXPECT_TRUE(first->a == v[0] && first->b == v[1] && first->c == v[2]);
    EXPECT_TRUE(last->a == v[7038] && last->b == v[7060] && last->c == v[7039]);
    // As the text reads, to the bit.
    EXPECT_EQ(v.back()->x, 0.0781794);
    EXPECT_EQ(v.back()->y, -0.5);
    EXPECT_EQ(v.back()->z, -0.0282644);

    const auto [low, high] = std::minmax_element(
        v.begin(), v.end(), [](const Vertex* l, const Vertex* r) { return l->y < r->y; });
    EXPECT_EQ((*low)->y, -0.5);
    EXPECT_EQ((*high)->y, 0.5);
}

// What a mesh made of the compiled-in files holds, and what it logged after the working
// directory.
struct Loaded {
    Coordinates vertices;
    Corners faces;
    QStringList log;
};

Loaded contentsOf(const Mesh& mesh, const LogCapture& log) {
    return {coordinatesOf(mesh), cornersOf(mesh), log.infoTexts()};
}

void expectSame(const Loaded& loaded, const Loaded& expected) {
    EXPECT_TRUE(sameBits(loaded.vertices, expected.vertices));
    EXPECT_EQ(loaded.faces, expected.faces);
    EXPECT_EQ(loaded.log, expected.log);
}

Loaded loadedAlone() {
    LogCapture log;
    const Mesh mesh;
    return contentsOf(mesh, log);
}

// The first mesh made while an early load runs takes its reading over: the lists stay empty,
// and the log holds only the working directory, until finishLoading(), which ends with the same
// records and log lines as a mesh that read the files itself. A second mesh reads them itself.
TEST(BuiltInMesh, TakesAnEarlyLoadOver) {
    const Loaded alone = loadedAlone();
    const EarlyMeshLoad early;
    LogCapture log;
    Mesh mesh;
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.faces.empty());
    EXPECT_EQ(log.infoTexts(), alone.log);
    mesh.finishLoading();
    expectSame(contentsOf(mesh, log), alone);
    mesh.finishLoading();
    expectSame(contentsOf(mesh, log), alone);

    LogCapture secondLog;
    const Mesh second;
    expectSame(contentsOf(second, secondLog), alone);
}

// What depends on the locale's encoding is decided when the mesh is made, whatever the encoding
// was when the early load started: in UTF-16 not a byte reads as it does in ASCII, so the whole
// of both files goes through the toolkit's stream.
TEST(BuiltInMesh, ReadsAnEarlyLoadInTheEncodingOfTheMesh) {
    // A log line first: the toolkit sets its logging up at the first one, reading files whose
    // names a UTF-16 locale would no longer encode.
    ASSERT_FALSE(loadedAlone().vertices.empty());
    Loaded alone;
    {
        const LocaleCodec codec("UTF-16");
        alone = loadedAlone();
    }
    ASSERT_TRUE(alone.vertices.empty()); // no line of UTF-16 holds three fields here
    const EarlyMeshLoad early;
    const LocaleCodec codec("UTF-16");
    LogCapture log;
    Mesh mesh;
    mesh.finishLoading();
    expectSame(contentsOf(mesh, log), alone);
}

// An early load that no mesh took over ends with its thread joined, and the next mesh reads
// the files itself.
TEST(BuiltInMesh, LeavesNothingOfAnEarlyLoadNoMeshTookOver) {
    { const EarlyMeshLoad early; }
    const Loaded alone = loadedAlone();
    EXPECT_EQ(alone.vertices.size(), size_t(7061));
}

// Stored as they are, so the program reads them without inflating anything.
TEST(BuiltInMesh, FilesAreStoredUncompressed) {
    for (const QString& path : {Mesh::builtInVertexPath, Mesh::builtInIndexPath}) {
        SCOPED_TRACE(qPrintable(path));
        const QResource resource(path);
        ASSERT_TRUE(resource.isValid());
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression);
        EXPECT_EQ(resource.absoluteFilePath(), path == Mesh::builtInVertexPath
                                                   ? QString(":/data/data/face-vertices.txt")
                                                   : QString(":/data/data/face-index.txt"));
    }
}

} // namespace
