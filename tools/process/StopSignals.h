#pragma once

#include <csignal>
#include <string>

namespace process {

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGPIPE do not end the process on the spot but
// are kept as a request to stop, which the program looks at between its steps (the pair
// writer through its stopSignal): where it stops, and what it leaves on disk, is then decided
// by the program, not by the moment the signal came. A signal that the process was started with
// ignored stays ignored (nohup, a background job). SIGXFSZ is ignored too, so that a file size
// limit fails the write that crosses it rather than ending the process. Only one may live at a
// time.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal caught, or 0.
    static int pending();

    // "SIGTERM".
    static std::string nameOf(int signal);

    // Ends the process by the pending signal with its default action, so that whoever
    // started it sees which signal ended it.
    [[noreturn]] static void endByPendingSignal();

private:
    static constexpr int caughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    static constexpr int count = sizeof caughtSignals / sizeof caughtSignals[0];

    struct sigaction previous[count] = {};
    struct sigaction previousFileSize = {};
};

} // namespace process
