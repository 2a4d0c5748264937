/*
 * Splits the command line into the programs' own options and the flags meant for Google Benchmark,
 * then builds a new argument list for the library. The whole line is read before the defaults are
 * chosen, so --smoke works in any position. Call it once, before running benchmarks, because the
 * static lists keep what an earlier call added.
 */
#include "bench/support/BenchmarkSetup.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Only the info level is dropped; debug messages, warnings and errors still reach stderr.
void dropInfoMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

} // namespace

BenchmarkOptions setUpBenchmarks(int argc, char** argv) {
    BenchmarkOptions options;
    // Google Benchmark keeps pointers into the command line, so it lives as long as the program.
    static std::vector<std::string> arguments;
    arguments.emplace_back(argv[0]);
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--smoke")
            options.smoke = true;
        else if (argument.substr(0, 8) == "--table=")
            options.tablePath = std::string(argument.substr(8));
        else
            given.emplace_back(argument);
    }
    // Defaults first: later flags win.
    if (options.smoke) {
        arguments.emplace_back("--benchmark_min_time=0.001");
        arguments.emplace_back("--benchmark_repetitions=1");
    } else {
        // Many short repetitions: finer interleaving, and rounds enough for a steady median.
        arguments.emplace_back("--benchmark_min_time=0.05");
        arguments.emplace_back("--benchmark_repetitions=15");
        arguments.emplace_back("--benchmark_enable_random_interleaving=true");
    }
    arguments.insert(arguments.end(), given.begin(), given.end());

    // Filled only once the argument list is complete: growing that list afterwards could move its
    // strings and leave these pointers dangling.
    static std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    int count = static_cast<int>(pointers.size());
    benchmark::Initialize(&count, pointers.data());
    // Initialize has removed the flags it knows and lowered the count, so anything left after the
    // program name is a mistake and ends the program.
    if (benchmark::ReportUnrecognizedArguments(count, pointers.data()))
        std::exit(2);

    qInstallMessageHandler(dropInfoMessages);
    return options;
}
