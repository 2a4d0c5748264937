#pragma once

#include "ui_MainWindow.h"

// The main window's widgets, as the form compiler builds them from MainWindow.ui: the view
// above four sliders and a check box. The widgets belong to their parents; this record only
// points at them. setupUi connects the window's on_<name>_<signal> slots by name, so the
// object names in the form are part of the wiring.
class MainWindowForm : public Ui::MainWindow {};
