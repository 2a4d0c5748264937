#pragma once

#include <memory>

class MeshReading;

// The compiled-in mesh's loading, started first thing in the program, so that its files are
// read on a thread of their own while the toolkit makes the application object, the window and
// the view's OpenGL context. The first Mesh() made while it lives takes the reading over, and
// Mesh::finishLoading() waits for it: the mesh, its records and its log lines are those Mesh()
// makes without it. Only the plain part of the bytes is read on that thread; whatever depends on
// the locale's encoding, and every log line, waits for the mesh, on the toolkit's thread, once
// the application object has set the locale. Made and ended on the thread that runs the toolkit.
class EarlyMeshLoad {
public:
    // Opens the compiled-in files and starts reading them.
    EarlyMeshLoad();
    // Waits for a reading that no mesh took over.
    ~EarlyMeshLoad();

    EarlyMeshLoad(const EarlyMeshLoad&) = delete;
    EarlyMeshLoad& operator=(const EarlyMeshLoad&) = delete;

    // For Mesh(): the reading of the one running, once; nullptr when there is none, or it was
    // taken.
    static std::unique_ptr<MeshReading> takeOver();

private:
    std::unique_ptr<MeshReading> reading;
};
