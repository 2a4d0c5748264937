#pragma once

class ObjectView;
class QCheckBox;
class QGridLayout;
class QMainWindow;
class QSlider;
class QVBoxLayout;
class QWidget;

// The main window's widgets: the view above four sliders and a check box.
// The widgets belong to their parents; this record only points at them.
class MainWindowForm {
public:
    QWidget* centralwidget = nullptr;
    QGridLayout* gridLayout = nullptr;
    ObjectView* openGLWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QSlider* x = nullptr;
    QSlider* y = nullptr;
    QSlider* z = nullptr;
    QSlider* d = nullptr;
    QCheckBox* Wireframe = nullptr;

    // Builds the widgets and connects the window's on_<name>_<signal> slots by name,
    // so the object names are part of the wiring.
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);
};
