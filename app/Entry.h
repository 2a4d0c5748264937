#pragma once

// The program's start and end, in a library so that tests can run it as the executable does.

// Makes the application object from the command line, shows the one window at 800 x 600 and
// runs the event loop until the window is closed; returns the event loop's exit code. The
// window goes before the application object.
int runMeshalon(int& argc, char* argv[]);
