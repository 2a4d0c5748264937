#pragma once

#include <QString>
#include <QTemporaryDir>

#include <cstdint>

// A grid-shaped surface of exactly the given number of vertices, about two triangles per
// vertex like the built-in head, written in the two text formats to a temporary folder.
class GeneratedMesh {
public:
    explicit GeneratedMesh(int vertexCount);

    // The same surface into a folder that stays, created with its parents if missing; false
    // when it cannot be written.
    static bool write(const QString& folder, int vertexCount);

    QString vertexPath() const;
    QString indexPath() const;
    int vertexCount() const { return vertices; }
    // Both files together.
    std::int64_t bytes() const;

private:
    QTemporaryDir folder;
    int vertices;
};
