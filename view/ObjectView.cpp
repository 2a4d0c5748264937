#include "view/ObjectView.h"

#include <GL/gl.h>
#include <GL/glu.h>

ObjectView::ObjectView(QWidget* parent)
    : QOpenGLWidget(parent)
    , model(std::make_unique<Mesh>())
    , wireframe(false)
    , xRot(0)
    , yRot(0)
    , zRot(0)
    , scale(1.0) {}

void ObjectView::initializeGL() {
    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
}

// The viewport follows the widget; the picture stretches with it.
void ObjectView::resizeGL(int, int) {}

void ObjectView::paintGL() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Depth is flattened to one plane, so the first fragment drawn at a pixel keeps it.
    glScaled(2 * scale, 2 * scale, 0);
    // Flipped vertically; the negated y below turns it back upright.
    gluOrtho2D(-1, 1, 1, -1);

    if (!wireframe) {
        glBegin(GL_POINTS);
        glColor3f(1, 0, 0);
        for (const Vertex* v : model->vertices)
            glVertex3d(v->x, -v->y, v->z);
        glEnd();
    } else {
        glBegin(GL_LINES);
        glColor3f(0, 1, 0);
        for (const Face* f : model->faces) {
            for (const Vertex* v : {f->a, f->b, f->a, f->c, f->b, f->c})
                glVertex3d(v->x, -v->y, v->z);
        }
        glEnd();
    }

    update();
}
