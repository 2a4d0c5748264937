#include "tools/process/StopSignals.h"

#include <cstring>
#include <unistd.h>

namespace process {

namespace {

volatile std::sig_atomic_t caught = 0;

void keep(int signal) {
    if (caught == 0)
        caught = signal;
}

} // namespace

StopSignals::StopSignals() {
    caught = 0;
    struct sigaction request = {};
    request.sa_handler = keep;
    sigemptyset(&request.sa_mask);
    // No SA_RESTART: a wait for the reader or for a lock returns, and the request is seen.
    request.sa_flags = 0;
    for (int i = 0; i < count; ++i) {
        sigaction(caughtSignals[i], nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_IGN)
            sigaction(caughtSignals[i], &request, nullptr);
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previousFileSize);
}

// Puts back what the process had before.
StopSignals::~StopSignals() {
    for (int i = 0; i < count; ++i)
        sigaction(caughtSignals[i], &previous[i], nullptr);
    sigaction(SIGXFSZ, &previousFileSize, nullptr);
    caught = 0;
}

int StopSignals::pending() {
    return caught;
}

std::string StopSignals::nameOf(int signal) {
    const char* name = sigabbrev_np(signal);
    return name ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

void StopSignals::endByPendingSignal() {
    const int signal = caught != 0 ? int(caught) : SIGTERM;
    struct sigaction fallBack = {};
    fallBack.sa_handler = SIG_DFL;
    sigemptyset(&fallBack.sa_mask);
    sigaction(signal, &fallBack, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // A signal the process cannot die of (SIGPIPE ignored by a debugger, say).
    _exit(128 + signal);
}

} // namespace process
