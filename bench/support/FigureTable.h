#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The benchmarks' one table: each figure beside its baseline from the same run, the ratio of
// their costs and the goal for it, as Markdown rows.
class FigureTable {
public:
    // A table of figures from inputs too small to judge a goal by (--smoke) states the goals but
    // marks none met or missed.
    explicit FigureTable(bool judged = true)
        : judged(judged) {}

    // A goal of 0 means the figure is only reported.
    void add(std::string figure, std::string value, std::string baseline, std::string baselineValue,
             double ratio, double goal = 0);

    // Prints the table after a blank line; with a path, also appends the rows (no header) to
    // that file, so that several programs can fill one table.
    void report(std::ostream& out, const std::string& tablePath) const;

private:
    static void printHeader(std::ostream& out);
    void printRows(std::ostream& out) const;

    bool judged;
    std::vector<std::vector<std::string>> rows;
};

// "12.3 µs", "4.56 ms": three significant digits in a unit that suits the size.
std::string formatSeconds(double seconds);
// Three significant digits, or all digits from 100 on, and a unit: "1.20 ns/byte", "148 fps".
std::string formatNumber(double value, const std::string& unit);
