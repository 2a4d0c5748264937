#include "tools/import/ProgressBeat.h"

#include "tools/import/SharedProgress.h"

namespace meshalon_import {

namespace {

void beat(int) {
    SharedProgress::advance(); // a lock-free atomic: safe in a signal handler
}

} // namespace

ProgressBeat::ProgressBeat() {
    struct sigaction action = {};
    action.sa_handler = beat;
    sigemptyset(&action.sa_mask);
    // The step's own system calls must not see the beat.
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, &previousAction);
    const itimerval halfSecond = {{0, 500'000}, {0, 500'000}};
    setitimer(ITIMER_REAL, &halfSecond, &previousTimer);
}

ProgressBeat::~ProgressBeat() {
    setitimer(ITIMER_REAL, &previousTimer, nullptr);
    sigaction(SIGALRM, &previousAction, nullptr);
}

} // namespace meshalon_import
