#pragma once

#include <csignal>
#include <sys/time.h>

namespace meshalon_import {

// While one lives, the shared progress count (SharedProgress) goes up twice a second by itself:
// for a step that is sure to end but says nothing of how far it has got, such as assimp's
// triangulation, which is quadratic in a polygon's corners and takes seconds on one of tens of
// thousands. A reader busy there is then not taken for one that loops. Never around reading,
// where a reader may loop for ever. Only one may live at a time.
class ProgressBeat {
public:
    ProgressBeat();
    ~ProgressBeat();
    ProgressBeat(const ProgressBeat&) = delete;
    ProgressBeat& operator=(const ProgressBeat&) = delete;

private:
    struct sigaction previousAction = {};
    itimerval previousTimer = {};
};

} // namespace meshalon_import
