#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Keeps every repetition of every benchmark and shows only their summaries (or a benchmark's one
// run) as Google Benchmark's console does. With random interleaving, the n-th repetitions of all
// benchmarks run in the same round, close together in time; a ratio is therefore taken round by
// round and its median reported, so that a noisy spell on a shared machine touches both sides.
class BenchmarkResults : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // Median real time of one iteration in seconds; empty when the benchmark did not run.
    std::optional<double> seconds(const std::string& name) const;
    std::optional<double> counter(const std::string& name, const std::string& counter) const;

    // Median over the rounds of cost(round); each name's cost in that round is its time of one
    // iteration in seconds. Empty when a benchmark did not run.
    template <typename Cost>
    std::optional<double> medianOverRounds(const std::vector<std::string>& names, Cost cost) const;

private:
    struct Repetitions {
        std::map<std::int64_t, double> seconds; // by round
        std::map<std::string, double> counters; // of the last repetition
    };
    std::map<std::string, Repetitions> kept;
};

double median(std::vector<double> values);

template <typename Cost>
std::optional<double> BenchmarkResults::medianOverRounds(const std::vector<std::string>& names,
                                                         Cost cost) const {
    std::vector<const Repetitions*> found;
    for (const std::string& name : names) {
        const auto it = kept.find(name);
        if (it == kept.end())
            return std::nullopt;
        found.push_back(&it->second);
    }
    std::vector<double> values;
    for (const auto& [round, ignored] : found.front()->seconds) {
        std::vector<double> times;
        for (const Repetitions* repetitions : found) {
            const auto time = repetitions->seconds.find(round);
            if (time == repetitions->seconds.end())
                break;
            times.push_back(time->second);
        }
        if (times.size() == found.size())
            values.push_back(cost(times));
    }
    if (values.empty())
        return std::nullopt;
    return median(values);
}
