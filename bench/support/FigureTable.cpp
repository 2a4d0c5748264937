/*
 * Turns benchmark figures into Markdown table rows and writes them out. Adding a figure formats
 * its seven cells at once, in the order of the header's columns, so printing only joins strings.
 * The number helpers choose a format by size and append the unit.
 */
#include "bench/support/FigureTable.h"

#include <cstdio>
#include <fstream>
#include <ostream>

namespace {

std::string printed(const char* format, double value) {
    char text[64];
    // A text longer than 63 characters is cut short rather than written past the buffer.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

void FigureTable::add(std::string figure, std::string value, std::string baseline,
                      std::string baselineValue, double ratio, double goal) {
    // A ratio equal to the goal counts as met. With a goal of 0 this verdict goes unused and the
    // cell shows a dash.
    const char* met = ratio <= goal ? "yes" : "**no**";
    rows.push_back({std::move(figure), std::move(value), std::move(baseline),
                    std::move(baselineValue), printed("%.3f×", ratio),
                    goal > 0 ? printed("≤ %.2f×", goal) : "report",
                    goal > 0 ? (judged ? met : "n/a (smoke)") : "–"});
}

void FigureTable::printHeader(std::ostream& out) {
    out << "| Figure | Value | Baseline | Baseline value | Ratio | Goal | Met |\n"
        << "|---|---|---|---|---|---|---|\n";
}

void FigureTable::printRows(std::ostream& out) const {
    for (const auto& row : rows) {
        out << '|';
        for (const auto& cell : row)
            out << ' ' << cell << " |";
        out << '\n';
    }
}

void FigureTable::report(std::ostream& out, const std::string& tablePath) const {
    out << '\n';
    printHeader(out);
    printRows(out);
    if (!tablePath.empty()) {
        // Append mode creates a missing file and keeps the rows that earlier programs wrote.
        std::ofstream file(tablePath, std::ios::app);
        printRows(file);
    }
}

std::string formatNumber(double value, const std::string& unit) {
    // Large numbers in full rather than in exponent form.
    return printed(value >= 100 ? "%.0f" : "%.3g", value) + ' ' + unit;
}

std::string formatSeconds(double seconds) {
    if (seconds >= 1)
        return formatNumber(seconds, "s");
    if (seconds >= 1e-3)
        return formatNumber(seconds * 1e3, "ms");
    // For example, 0.0000123 s is below 1e-3 but not below 1e-6, so it prints as 12.3 µs.
    if (seconds >= 1e-6)
        return formatNumber(seconds * 1e6, "µs");
    return formatNumber(seconds * 1e9, "ns");
}
