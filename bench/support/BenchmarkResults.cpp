/*
 * Files each reported run under its function name and answers questions about the kept runs
 * afterwards. Reporting stores one time per repetition index and overwrites the counters, and the
 * queries look a name up in that map. A query sees only what was reported before it, and gives an
 * empty optional for a name that has nothing kept.
 */
#include "bench/support/BenchmarkResults.h"

#include <algorithm>

void BenchmarkResults::ReportRuns(const std::vector<Run>& runs) {
    std::vector<Run> shown;
    for (const Run& run : runs) {
        if (run.error_occurred) {
            shown.push_back(run);
        } else if (run.run_type == Run::RT_Iteration) {
            // The registered name, without the suffixes of fixed iterations or repetitions.
            Repetitions& repetitions = kept[run.run_name.function_name];
            // The adjusted time is in the run's own unit, so dividing by that unit's multiplier
            // gives seconds: 250 in nanoseconds becomes 250 / 1e9 = 2.5e-7.
            repetitions.seconds[run.repetition_index] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& [name, value] : run.counters)
                repetitions.counters[name] = value.value;
            if (run.repetitions <= 1)
                shown.push_back(run);
        } else if (run.aggregate_name == "median" || run.aggregate_name == "cv") {
            shown.push_back(run);
        }
    }
    if (!shown.empty())
        ConsoleReporter::ReportRuns(shown);
}

std::optional<double> BenchmarkResults::seconds(const std::string& name) const {
    const auto found = kept.find(name);
    if (found == kept.end() || found->second.seconds.empty())
        return std::nullopt;
    std::vector<double> times;
    for (const auto& [round, time] : found->second.seconds)
        times.push_back(time);
    return median(times);
}

std::optional<double> BenchmarkResults::counter(const std::string& name,
                                                const std::string& counter) const {
    const auto found = kept.find(name);
    if (found == kept.end())
        return std::nullopt;
    const auto value = found->second.counters.find(counter);
    if (value == found->second.counters.end())
        return std::nullopt;
    return value->second;
}

// Sorts its own copy, so the caller's order stays. An even count averages the middle two: {4, 1,
// 3, 2} gives 2.5. The values must not be empty, which seconds() and medianOverRounds() check
// first.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
