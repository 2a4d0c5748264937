#pragma once

// What the importer's tests share: fixture paths, and meshalon-import run as a user runs it,
// with its output caught and its end seen, within a deadline.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace importtest {

inline std::string fixture(const std::string& name) {
    return std::string(MESHALON_IMPORT_FIXTURES) + "/" + name;
}

inline std::string finding(const std::string& name) {
    return std::string(MESHALON_IMPORT_FINDINGS) + "/" + name;
}

// A glTF 2 model of one triangle whose 36 bytes of positions are in the file at uri.
inline std::string gltfNaming(const std::string& uri) {
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}], "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
        "buffers": [{"uri": ")" +
           uri + R"(", "byteLength": 36}], "bufferViews": [{"buffer": 0, "byteLength": 36}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [0, 0, 0], "max": [1, 1, 0]}]})";
}

struct ImporterRun {
    int exitCode = -1; // -1 when a signal ended it
    int signal = 0;    // the signal that ended it
    std::string out;
    std::string err;
    long peakKilobytes = 0; // of the importer and its reading child, whichever is larger
};

// Where the importer's output goes: both into files that are read back; standard output into a
// pipe whose reading end is closed before it starts; standard error into such a pipe, or into
// /dev/full, where every write fails.
enum class Output { captured, closedPipe, closedErrorPipe, fullError };

// How long an import of the tests may take, even under the sanitizers on a busy machine; one
// that runs longer fails the test, naming what it waited for, and is killed. Runs that would
// hang were a bound of the importer's broken give themselves less.
constexpr int importDeadlineSeconds = 60;

// Runs meshalon-import with the given arguments, under a file size limit of limitBytes where
// that is not 0, and calls whileRunning with its process id before waiting for it, at most
// deadlineSeconds. With childrenIgnored it starts with SIGCHLD ignored, as an exec keeps it;
// environment ("NAME=value" each) is added to this process's.
inline ImporterRun runImporter(const std::vector<std::string>& arguments,
                               Output output = Output::captured, rlim_t limitBytes = 0,
                               const std::function<void(pid_t)>& whileRunning = {},
                               int deadlineSeconds = importDeadlineSeconds,
                               bool childrenIgnored = false,
                               std::vector<std::string> environment = {}) {
    char outName[] = "/tmp/meshalon-import-out.XXXXXX";
    char errName[] = "/tmp/meshalon-import-err.XXXXXX";
    const int outFile = ::mkstemp(outName);
    const int errFile = ::mkstemp(errName);
    int pipe[2] = {-1, -1};
    if ((output == Output::closedPipe || output == Output::closedErrorPipe) && ::pipe(pipe) == 0)
        ::close(pipe[0]);

    std::vector<std::string> all{MESHALON_IMPORT_EXE};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Made before the fork, as the tests that run several importers at once have threads; the
    // added ones first, which getenv finds first.
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    for (char** variable = environ; *variable != nullptr; ++variable)
        envp.push_back(*variable);
    envp.push_back(nullptr);

    ImporterRun run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output == Output::closedPipe ? pipe[1] : outFile, STDOUT_FILENO);
        const int errTarget = output == Output::fullError         ? ::open("/dev/full", O_WRONLY)
                              : output == Output::closedErrorPipe ? pipe[1]
                                                                  : errFile;
        ::dup2(errTarget, STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGCHLD, childrenIgnored ? SIG_IGN : SIG_DFL);
        if (limitBytes != 0) {
            const rlimit limit{limitBytes, limitBytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (pipe[1] >= 0)
        ::close(pipe[1]);
    if (whileRunning)
        whileRunning(child);
    int status = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
    while (::wait4(child, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::string line;
            for (const std::string& argument : arguments)
                line += " " + argument;
            ADD_FAILURE() << "meshalon-import" << line << " did not end within " << deadlineSeconds
                          << " s; killed";
            ::kill(child, SIGKILL);
            ::wait4(child, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.peakKilobytes = usage.ru_maxrss;
    const auto contentOf = [](const char* name) {
        std::ifstream in(name, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    run.out = contentOf(outName);
    run.err = contentOf(errName);
    ::close(outFile);
    ::close(errFile);
    ::unlink(outName);
    ::unlink(errName);
    return run;
}

} // namespace importtest
