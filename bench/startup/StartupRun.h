#pragma once

// The start-up programs' common part: a window built, sized and shown as the viewer's main does
// it, ended at its view's first frame on screen.
//
// With --phases FRAMES the program also prints, on one line in seconds: building the window
// (for the viewer that is where the mesh loads), show(), the wait from show() to the first frame
// on screen, and the median time between the FRAMES frames that follow (0 without any). Without
// it the program quits at its first frame, to be timed whole from outside. Only a view that
// keeps drawing has frames to follow: the empty window takes --phases 0.
//
// With --from-exec (started through timed_exec, SinceExec.h) it prints instead, on one line in
// seconds: from exec to main, making the application object, and from there to the first frame
// on screen. For the empty window these are the floors of the program's start-up phases.

#include <QOpenGLWidget>
#include <QWidget>

#include <functional>
#include <memory>

struct StartupWindow {
    std::unique_ptr<QWidget> window;
    QOpenGLWidget* view; // the window's view, whose frames count
};

// Makes the application object, calls build and runs the event loop up to the first frame (or
// the last one timed); returns the event loop's result.
int runStartup(int argc, char* argv[], const std::function<StartupWindow()>& build);
