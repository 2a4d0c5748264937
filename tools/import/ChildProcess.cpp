/*
 * Forks, runs the work in the child and turns its wait status into an outcome the parent can
 * report.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <sys/wait.h>
#include <unistd.h>

namespace meshimport {

ChildOutcome runInChildProcess(const std::function<int()>& work) {
    // Text still buffered at the fork would be printed by both processes.
    std::cout.flush();
    std::cerr.flush();
    const pid_t child = fork();
    if (child < 0)
        return {work(), {}};
    if (child == 0) {
        const int status = work();
        std::cout.flush();
        std::cerr.flush();
        std::exit(status);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        // A signal handled during the wait is no failure, so waiting resumes.
        if (errno != EINTR)
            return {1, std::strerror(errno)};
    }
    if (WIFSIGNALED(status))
        return {1, strsignal(WTERMSIG(status))};
    return {WEXITSTATUS(status), {}};
}

} // namespace meshimport
