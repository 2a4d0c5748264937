#include "view/ObjectView.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

namespace {

// Points and lines are drawn in the order given either way, so the picture is the same.
void startNextBatch(GLenum mode) {
    glEnd();
    glFlush();
    glBegin(mode);
}

} // namespace

ObjectView::ObjectView(QWidget* parent)
    : QOpenGLWidget(parent)
    , model(std::make_unique<Mesh>())
    , wireframe(false)
    , xRot(0)
    , yRot(0)
    , zRot(0)
    , scale(1.0) {}

void ObjectView::initializeGL() {
    // A mesh loaded beside the making of the window and of this context is complete from here on.
    model->finishLoading();
    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
}

// The viewport follows the widget; the picture stretches with it.
void ObjectView::resizeGL(int, int) {}

// The base draws a frame as soon as its framebuffer has the new size, but a resized view is
// painted again before the window puts anything on screen, so that frame is never seen: with a
// large mesh the first frame would take twice as long to appear. Updates are off while the base
// resizes; turning them on again asks for the paint that shows the new size.
void ObjectView::resizeEvent(QResizeEvent* event) {
    if (!updatesEnabled()) {
        QOpenGLWidget::resizeEvent(event);
        return;
    }
    setUpdatesEnabled(false);
    QOpenGLWidget::resizeEvent(event);
    setUpdatesEnabled(true);
}

// Where no context can be made the view is shown all the same, and the handlers turn the mesh.
void ObjectView::showEvent(QShowEvent* event) {
    model->finishLoading();
    QOpenGLWidget::showEvent(event);
}

void ObjectView::paintGL() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Pulled in by half a pixel on each side: ±1 would fall on the viewport's outer edge, between
    // pixels, where the rasteriser drops a point or a line; now it falls on the centres of the
    // outermost pixels. Nothing moves by more than half a pixel.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glScaled(1.0 - 1.0 / std::max(viewport[2], 1), 1.0 - 1.0 / std::max(viewport[3], 1), 1.0);
    // Depth is flattened to one plane, so the first fragment drawn at a pixel keeps it.
    glScaled(2 * scale, 2 * scale, 0);
    // Flipped vertically; the negated y below turns it back upright.
    gluOrtho2D(-1, 1, 1, -1);

    if (!wireframe) {
        glBegin(GL_POINTS);
        glColor3f(1, 0, 0);
        int inBatch = 0;
        for (const Vertex* v : model->vertices) {
            glVertex3d(v->x, -v->y, v->z);
            if (++inBatch == verticesPerBatch) {
                startNextBatch(GL_POINTS);
                inBatch = 0;
            }
        }
        glEnd();
    } else {
        glBegin(GL_LINES);
        glColor3f(0, 1, 0);
        constexpr int facesPerBatch = verticesPerBatch / 6;
        int inBatch = 0;
        for (const Face* f : model->faces) {
            for (const Vertex* v : {f->a, f->b, f->a, f->c, f->b, f->c})
                glVertex3d(v->x, -v->y, v->z);
            if (++inBatch == facesPerBatch) {
                startNextBatch(GL_LINES);
                inBatch = 0;
            }
        }
        glEnd();
    }

    update();
}
