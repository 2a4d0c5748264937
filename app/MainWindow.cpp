/*
 * Turns the controls' signals into changes of the view: the angle sliders turn the mesh's own
 * vertices, while zoom and drawing mode are stored in the view for its next frame.
 */
#include "app/MainWindow.h"

#include "app/MainWindowForm.h"
#include "mesh/Rotation.h"
#include "view/ObjectView.h"

#include <QDebug>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<MainWindowForm>()) {
    ui->setupUi(this);
}

// Defined here, where MainWindowForm is a complete type, as the unique_ptr needs to delete it.
MainWindow::~MainWindow() = default;

void MainWindow::on_Wireframe_clicked() {
    // Toggled rather than read: the click comes with every change of the box.
    ObjectView* view = ui->openGLWidget;
    view->wireframe = !view->wireframe;
}

void MainWindow::on_x_valueChanged(int value) {
    rotate(Axis::X, ui->openGLWidget->xRot, value);
}

void MainWindow::on_y_valueChanged(int value) {
    rotate(Axis::Y, ui->openGLWidget->yRot, value);
}

void MainWindow::on_z_valueChanged(int value) {
    rotate(Axis::Z, ui->openGLWidget->zRot, value);
}

// The vertices already hold the turn by appliedDegrees, so a move from 30 to 50 must turn them by
// 20 more. The old angle is overwritten only after it has been used.
void MainWindow::rotate(Axis axis, std::int32_t& appliedDegrees, int value) {
    rotateVertices(ui->openGLWidget->model->vertices, axis, appliedDegrees, value);
    appliedDegrees = value;
}

void MainWindow::on_d_valueChanged(int value) {
    ObjectView* view = ui->openGLWidget;
    // Multiplied as whole numbers before the division, so 50 gives exactly 1.0.
    view->scale = (2 * value) / 100.0;
    qInfo() << view->scale;
}
