/*
 * Builds a curved grid surface with a requested number of vertices and writes it as a vertex file
 * and an index file. The constructor writes into a temporary folder and ends the program on
 * failure, while the static function takes a folder and returns false instead. The path and size
 * queries use the same file name constants as the writer.
 */
#include "bench/support/GeneratedMesh.h"

#include "tools/meshtext/MeshText.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <vector>

namespace {

// The grid's width: the largest divisor of the count not above its square root, so the grid
// holds exactly that many vertices and is as square as it can be.
int columnsFor(int vertexCount) {
    int columns = static_cast<int>(std::sqrt(static_cast<double>(vertexCount)));
    // For 12 the search starts at 3, which divides it: 3 columns by 4 rows. A prime such as 7
    // falls to 1 column, a strip without triangles.
    while (columns > 1 && vertexCount % columns != 0)
        --columns;
    return columns;
}

} // namespace

GeneratedMesh::GeneratedMesh(int vertexCount)
    : vertices(vertexCount) {
    if (!folder.isValid())
        qFatal("cannot make a temporary folder");
    if (!write(folder.path(), vertexCount))
        qFatal("cannot write the generated mesh to %s", qPrintable(folder.path()));
}

bool GeneratedMesh::write(const QString& folder, int vertexCount) {
    // The count must be at least 1, since the number of rows comes from dividing by the columns.
    const int columns = columnsFor(vertexCount);
    const int rows = vertexCount / columns;

    // A gently curved sheet, 1.0 high like the built-in mesh, so the numbers look alike.
    std::vector<meshtext::Point> points;
    points.reserve(static_cast<size_t>(vertexCount));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Runs from -0.5 to 0.5 across the columns; a single column sits at 0, which avoids
            // dividing by zero.
            const double u = columns > 1 ? double(column) / (columns - 1) - 0.5 : 0.0;
            const double v = rows > 1 ? 0.5 - double(row) / (rows - 1) : 0.0;
            points.push_back({0.55 * u, v, 0.18 * std::cos(3.0 * u) * std::cos(2.0 * v) - 0.09});
        }
    }
    std::vector<meshtext::Triangle> triangles;
    triangles.reserve(2 * static_cast<size_t>(vertexCount));
    for (int row = 0; row + 1 < rows; ++row) {
        for (int column = 0; column + 1 < columns; ++column) {
            // Vertices are numbered row by row. With 3 columns, row 1, column 1 is corner 4 and
            // the vertex below it is 7, giving triangles 4, 5, 7 and 5, 8, 7, which share an edge
            // and wind the same way.
            const auto corner = static_cast<std::uint32_t>(row * columns + column);
            const auto below = corner + static_cast<std::uint32_t>(columns);
            triangles.push_back({corner, corner + 1, below});
            triangles.push_back({corner + 1, below + 1, below});
        }
    }
    const QDir into(folder);
    // Each step runs only if the one before succeeded, so a failure can leave the vertex file
    // without its index file.
    return into.mkpath(".") &&
           meshtext::writeVerticesFile(into.filePath(meshtext::vertexFileName).toStdString(), points) &&
           meshtext::writeTrianglesFile(into.filePath(meshtext::indexFileName).toStdString(), triangles);
}

// The temporary folder is deleted together with this object, so the path is usable only while the
// object lives.
QString GeneratedMesh::vertexPath() const {
    return folder.filePath(meshtext::vertexFileName);
}

QString GeneratedMesh::indexPath() const {
    return folder.filePath(meshtext::indexFileName);
}

std::int64_t GeneratedMesh::bytes() const {
    return QFileInfo(vertexPath()).size() + QFileInfo(indexPath()).size();
}
