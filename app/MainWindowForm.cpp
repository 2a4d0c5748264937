/*
 * Builds the window's widgets in a fixed order: window settings, grid, view, controls, texts and
 * last the signal connections. The object names tie the controls to the window's slots, and
 * parents own what is made here. The handlers must stay unconnected until the controls have their
 * starting values.
 */
#include "app/MainWindowForm.h"

#include "view/ObjectView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QMainWindow>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// Names the slider before its range is set, so that a listener waiting for the name hears the
// range change too. The minimum stays at Qt's default of 0.
QSlider* addSlider(QWidget* parent, QVBoxLayout* layout, const char* name, int maximum) {
    auto* slider = new QSlider(parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setMaximum(maximum);
    slider->setOrientation(Qt::Horizontal);
    layout->addWidget(slider);
    return slider;
}

} // namespace

void MainWindowForm::setupUi(QMainWindow* window) {
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(800, 600);
    window->setMinimumSize(800, 600);
    window->setMouseTracking(true);

    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    gridLayout = new QGridLayout(centralwidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    openGLWidget = new ObjectView(centralwidget); // loads the mesh
    openGLWidget->setObjectName(QStringLiteral("openGLWidget"));
    gridLayout->addWidget(openGLWidget, 0, 0, 1, 1);

    // Made without a parent; addLayout below hands it to the grid. The controls get centralwidget
    // as parent directly.
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    x = addSlider(centralwidget, verticalLayout, "x", 360);
    x->setSingleStep(1);
    x->setTickPosition(QSlider::NoTicks);
    y = addSlider(centralwidget, verticalLayout, "y", 360);
    z = addSlider(centralwidget, verticalLayout, "z", 360);
    d = addSlider(centralwidget, verticalLayout, "d", 100);
    // Set before the connections below, so start-up runs no handler.
    d->setValue(50);

    Wireframe = new QCheckBox(centralwidget);
    Wireframe->setObjectName(QStringLiteral("Wireframe"));
    verticalLayout->addWidget(Wireframe);
    gridLayout->addLayout(verticalLayout, 1, 0, 1, 1);

    window->setCentralWidget(centralwidget);
    // Needs the check box to exist, as it sets its text.
    retranslateUi(window);
    // Looks children up by object name, so it must follow the naming of the controls: "x" is what
    // joins a slider to on_x_valueChanged.
    QMetaObject::connectSlotsByName(window);
}

void MainWindowForm::retranslateUi(QMainWindow* window) {
    window->setWindowTitle(QCoreApplication::translate("MainWindow", "Meshalon", nullptr));
    Wireframe->setText(QCoreApplication::translate("MainWindow", "Wireframe", nullptr));
}
