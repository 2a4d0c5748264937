#pragma once

// The time since timed_exec started this program (bench/startup/timed_exec.cpp): the start-up
// programs time themselves from their exec, the dynamic loading of the toolkit included.

#include <cstdio>
#include <cstdlib>
#include <ctime>

// Seconds; a program not started through timed_exec ends here, naming it.
inline double secondsSinceExec() {
    const char* const exec = std::getenv("MESHALON_BENCH_EXEC_NS");
    if (!exec) {
        std::fprintf(stderr, "start this program through timed_exec (bench/startup/)\n");
        std::exit(2);
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long nanoseconds = now.tv_sec * 1000000000LL + now.tv_nsec;
    return double(nanoseconds - std::strtoll(exec, nullptr, 10)) / 1e9;
}
