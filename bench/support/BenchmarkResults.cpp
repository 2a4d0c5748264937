#include "support/BenchmarkResults.h"

void BenchmarkResults::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (run.error_occurred || !(median || single))
            continue;
        // The registered name, without the suffixes of fixed iterations or repetitions.
        Figures& figures = kept[run.run_name.function_name];
        figures.seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto& [name, value] : run.counters)
            figures.counters[name] = value.value;
    }
    ConsoleReporter::ReportRuns(runs);
}

std::optional<double> BenchmarkResults::seconds(const std::string& name) const {
    const auto found = kept.find(name);
    if (found == kept.end())
        return std::nullopt;
    return found->second.seconds;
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
