#pragma once

#include "mesh/Mesh.h"

#include <QOpenGLWidget>

#include <cstdint>
#include <memory>

// Draws the mesh as red points or green triangle edges, and redraws without end.
// The window's handlers change the public state between frames.
// QOpenGLWidget is in Qt Widgets on Qt 5 and in Qt OpenGL Widgets on Qt 6 (meshalonQtOpenGLWidget
// in the top-level CMakeLists.txt). Both give it their default context, OpenGL 2.0 with no
// profile, which is a compatibility one: the fixed-function calls of paintGL work in it.
class ObjectView : public QOpenGLWidget {
    Q_OBJECT

public:
    explicit ObjectView(QWidget* parent = nullptr);

    // The drawing is flushed after every so many vertices. Mesa's software rasteriser otherwise
    // bins a whole frame before drawing any of it: at a million points that is some 57 MB more,
    // fresh pages for the first frame, and rasteriser threads idle while the bins fill.
    static constexpr int verticesPerBatch = 1 << 16;

    std::unique_ptr<Mesh> model;
    bool wireframe;
    std::int32_t xRot; // slider values in degrees last applied to the vertex data
    std::int32_t yRot;
    std::int32_t zRot;
    double scale; // zoom factor, 0.0 to 2.0

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
