/*
 * Keeps a count in memory mapped shared, so that a process forked while a SharedProgress lives
 * adds to the same number its parent reads. The static advance() finds it through current, which
 * the constructor sets and the destructor clears; ProgressBeat has a SIGALRM timer call advance().
 */
#include "tools/import/SharedProgress.h"

#include <new>
#include <sys/mman.h>

namespace meshalon_import {

namespace {

std::atomic<std::uint64_t>* current = nullptr;

void beat(int) {
    SharedProgress::advance(); // a lock-free atomic: safe in a signal handler
}

} // namespace

SharedProgress::SharedProgress() {
    void* page = ::mmap(nullptr, sizeof(std::atomic<std::uint64_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        throw std::bad_alloc();
    shared = new (page) std::atomic<std::uint64_t>(0);
    current = shared;
}

SharedProgress::~SharedProgress() {
    if (current == shared)
        current = nullptr;
    ::munmap(shared, sizeof(std::atomic<std::uint64_t>));
}

std::uint64_t SharedProgress::count() const {
    return shared->load(std::memory_order_relaxed);
}

void SharedProgress::advance() {
    if (current != nullptr)
        current->fetch_add(1, std::memory_order_relaxed);
}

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
    // Timer before handler: a beat still due once the old action is back would run that action,
    // which by default ends the process.
    setitimer(ITIMER_REAL, &previousTimer, nullptr);
    sigaction(SIGALRM, &previousAction, nullptr);
}

} // namespace meshalon_import
