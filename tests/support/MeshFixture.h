#pragma once

#include "mesh/Mesh.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QTextCodec>

#include <memory>

// Writes a vertex file and an index file with the given bytes to a temporary folder,
// so that a test can load them as the program loads its own.
class MeshFixture {
public:
    MeshFixture(const QByteArray& vertexBytes, const QByteArray& indexBytes);

    QString vertexPath() const;
    QString indexPath() const;
    std::unique_ptr<Mesh> load() const;

private:
    QTemporaryDir folder;
};

// The locale's encoding, in which a mesh file without a byte-order mark is decoded, set for one
// case and put back after it, whatever the case's end.
class LocaleCodec {
public:
    explicit LocaleCodec(const char* name);
    ~LocaleCodec();
    LocaleCodec(const LocaleCodec&) = delete;
    LocaleCodec& operator=(const LocaleCodec&) = delete;

private:
    QTextCodec* previous;
};

// A mesh of the given bytes, loaded the way the program loads its own.
std::unique_ptr<Mesh> meshFrom(const QByteArray& vertexBytes, const QByteArray& indexBytes = {});
