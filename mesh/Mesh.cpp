#include "mesh/Mesh.h"

#include "mesh/LinePieces.h"
#include "mesh/MeshReading.h"

#include <QDebug>
#include <QDir>

const QString Mesh::builtInVertexPath = QStringLiteral(":data/data/face-vertices.txt");
const QString Mesh::builtInIndexPath = QStringLiteral(":data/data/face-index.txt");

Mesh::Mesh()
    : Mesh(builtInVertexPath, builtInIndexPath) {}

Mesh::Mesh(const QString& vertexPath, const QString& indexPath)
    : Mesh(vertexPath, indexPath, PieceSplit::forThisMachine()) {}

Mesh::Mesh(const QString& vertexPath, const QString& indexPath, const PieceSplit& split) {
    qInfo() << QDir::currentPath();
    MeshReading(vertexPath, indexPath, split).finish(vertices, vertexRecords, faces, faceRecords);
}
