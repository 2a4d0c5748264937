#include "support/FigureTable.h"

#include <cstdio>
#include <fstream>
#include <ostream>

void FigureTable::add(std::string figure, std::string value, std::string baseline,
                      std::string baselineValue, double ratio, std::string goal) {
    char ratioText[32];
    std::snprintf(ratioText, sizeof ratioText, "%.2f×", ratio);
    rows.push_back({std::move(figure), std::move(value), std::move(baseline),
                    std::move(baselineValue), ratioText, std::move(goal)});
}

void FigureTable::printHeader(std::ostream& out) {
    out << "| Figure | Value | Baseline | Baseline value | Ratio | Goal |\n"
        << "|---|---|---|---|---|---|\n";
}

void FigureTable::printRows(std::ostream& out) const {
    for (const auto& row : rows) {
        out << '|';
        for (const auto& cell : row)
            out << ' ' << cell << " |";
        out << '\n';
    }
}

void FigureTable::appendRowsTo(const std::string& path) const {
    std::ofstream out(path, std::ios::app);
    printRows(out);
}

std::string formatNumber(double value, const std::string& unit) {
    char text[64];
    // Large numbers in full rather than in exponent form.
    std::snprintf(text, sizeof text, value >= 100 ? "%.0f %s" : "%.3g %s", value, unit.c_str());
    return text;
}

std::string formatSeconds(double seconds) {
    if (seconds >= 1)
        return formatNumber(seconds, "s");
    if (seconds >= 1e-3)
        return formatNumber(seconds * 1e3, "ms");
    if (seconds >= 1e-6)
        return formatNumber(seconds * 1e6, "µs");
    return formatNumber(seconds * 1e9, "ns");
}
