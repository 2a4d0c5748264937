/*
 * Fills a mesh's lists through a MeshReading, at once in load() or, where one was taken over from
 * EarlyMeshLoad, later in finishLoading(), with `unfinished` holding it in between.
 */
#include "mesh/Mesh.h"

#include "mesh/EarlyMeshLoad.h"
#include "mesh/LinePieces.h"
#include "mesh/MeshFiles.h"
#include "mesh/MeshReading.h"

#include <QDebug>
#include <QDir>

const QString Mesh::builtInVertexPath = QStringLiteral(":data/data/") + MeshFiles::vertexName;
const QString Mesh::builtInIndexPath = QStringLiteral(":data/data/") + MeshFiles::indexName;

Mesh::Mesh()
    : unfinished(EarlyMeshLoad::takeOver()) {
    if (!unfinished) {
        load(builtInVertexPath, builtInIndexPath, PieceSplit::forThisMachine());
        return;
    }
    qInfo() << QDir::currentPath();
    // With a file that did not open, or a locale whose encoding may not read ASCII as itself,
    // nothing is put off.
    if (!unfinished->mayFinishLater())
        finishLoading();
}

Mesh::Mesh(const QString& vertexPath, const QString& indexPath)
    : Mesh(vertexPath, indexPath, PieceSplit::forThisMachine()) {}

Mesh::Mesh(const QString& vertexPath, const QString& indexPath, const PieceSplit& split) {
    load(vertexPath, indexPath, split);
}

// Defined here because unique_ptr needs the complete MeshReading to delete it.
Mesh::~Mesh() = default;

void Mesh::load(const QString& vertexPath, const QString& indexPath, const PieceSplit& split) {
    qInfo() << QDir::currentPath();
    // No startOnThread() came before, so finish() does the reading itself.
    MeshReading(vertexPath, indexPath, split).finish(vertices, vertexRecords, faces, faceRecords);
}

void Mesh::finishLoading() {
    if (!unfinished)
        return;
    // Emptying the member first makes a second call return early.
    const std::unique_ptr<MeshReading> reading = std::move(unfinished);
    reading->finish(vertices, vertexRecords, faces, faceRecords);
}
