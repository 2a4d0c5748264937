#pragma once

#include "mesh/Rotation.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>

class MainWindowForm;

// The one window: the view and the controls that turn, zoom and switch it.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

private slots:
    // Connected by name to the form's controls; none of them asks for a repaint,
    // the view draws continuously.
    void on_Wireframe_clicked();
    void on_x_valueChanged(int value);
    void on_y_valueChanged(int value);
    void on_z_valueChanged(int value);
    void on_d_valueChanged(int value);

private:
    void rotate(Axis axis, std::int32_t& appliedDegrees, int value);

    std::unique_ptr<MainWindowForm> ui;
};
