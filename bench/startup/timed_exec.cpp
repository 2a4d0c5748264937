// timed_exec PROGRAM [ARGUMENT...]: runs PROGRAM in place of itself, with the moment it did so in
// MESHALON_BENCH_EXEC_NS (CLOCK_MONOTONIC, in nanoseconds), so that a start-up program can time
// itself from its exec, as a user's start of it would be timed (SinceExec.h).

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::string nanoseconds = std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec);
    setenv("MESHALON_BENCH_EXEC_NS", nanoseconds.c_str(), 1);
    execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
