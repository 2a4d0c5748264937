#include "mesh/Mesh.h"
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QResource>
#include <QTest>

#include <algorithm>

class BuiltInMeshTest : public QObject {
    Q_OBJECT

private slots:
    void loadsTheCompiledInHead() {
        LogCapture log;
        const Mesh mesh;
        QCOMPARE(log.infoTexts(), QStringList{'"' + QDir::currentPath() + '"'});

        QCOMPARE(mesh.vertices.size(), size_t(7061));
        QCOMPARE(mesh.faces.size(), size_t(13803));
        const auto& v = mesh.vertices;
        const Face* first = mesh.faces.front();
        const Face* last = mesh.faces.back();
        QVERIFY(first->a == v[0] && first->b == v[1] && first->c == v[2]);
        QVERIFY(last->a == v[7038] && last->b == v[7060] && last->c == v[7039]);
        QCOMPARE(v.back()->x, 0.0781794);
        QCOMPARE(v.back()->y, -0.5);
        QCOMPARE(v.back()->z, -0.0282644);

        const auto [low, high] = std::minmax_element(
            v.begin(), v.end(), [](const Vertex* l, const Vertex* r) { return l->y < r->y; });
        QCOMPARE((*low)->y, -0.5);
        QCOMPARE((*high)->y, 0.5);
    }

    // Stored as they are, so the program reads them without inflating anything.
    void filesAreStoredUncompressed() {
        for (const QString& path : {Mesh::builtInVertexPath, Mesh::builtInIndexPath}) {
            const QResource resource(path);
            QVERIFY2(resource.isValid(), qPrintable(path));
            QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
            QCOMPARE(resource.absoluteFilePath(), path == Mesh::builtInVertexPath
                                                      ? QString(":/data/data/face-vertices.txt")
                                                      : QString(":/data/data/face-index.txt"));
        }
    }
};

QTEST_GUILESS_MAIN(BuiltInMeshTest)
#include "test_builtin_mesh.moc"
