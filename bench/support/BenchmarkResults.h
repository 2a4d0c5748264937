#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// Shows the runs as Google Benchmark's console does and keeps, per benchmark, the median over
// its repetitions (or its one run), so that figures can be set against their baselines.
class BenchmarkResults : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // Real time of one iteration in seconds; empty when the benchmark did not run.
    std::optional<double> seconds(const std::string& name) const;
    std::optional<double> counter(const std::string& name, const std::string& counter) const;

private:
    struct Figures {
        double seconds = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Figures> kept;
};
