#pragma once

#include <string>

// The benchmark programs' own options, taken out of the command line before Google Benchmark
// reads the rest.
struct BenchmarkOptions {
    // --smoke: tiny inputs and one short run each, only to see that everything still works.
    bool smoke = false;
    // --table=FILE: append the figure rows to FILE as well.
    std::string tablePath;
};

// Reads the own options, silences the toolkit's info log (the loader logs at every load) and
// hands the rest of the command line to Google Benchmark. Unless the command line says
// otherwise, every benchmark runs in many short repetitions, interleaved at random with the
// others, so that a figure and its baseline see the same state of a shared, noisy machine.
BenchmarkOptions setUpBenchmarks(int argc, char** argv);
