#include "mesh/LinePieces.h"
#include "mesh/Mesh.h"
#include "tests/support/LogCapture.h"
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
