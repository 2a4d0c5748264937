#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The benchmarks' one table: each figure beside its baseline from the same run, their ratio
// and the goal, as Markdown rows.
class FigureTable {
public:
    void add(std::string figure, std::string value, std::string baseline, std::string baselineValue,
             double ratio, std::string goal);

    static void printHeader(std::ostream& out);
    void printRows(std::ostream& out) const;
    // Appends the rows (no header) to a file, so that several programs can fill one table.
    void appendRowsTo(const std::string& path) const;

    bool empty() const { return rows.empty(); }

private:
    std::vector<std::vector<std::string>> rows;
};

// "12.3 µs", "4.56 ms": three significant digits in a unit that suits the size.
std::string formatSeconds(double seconds);
// Three significant digits and a unit: "1.20 ns/byte".
std::string formatNumber(double value, const std::string& unit);
