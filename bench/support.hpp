#pragma once
// What every benchmark program shares: the `--smoke` switch (tiny data, each
// benchmark run once, so that the test suite runs every program and none can
// rot unseen) and the interleaved measure of a ratio against a baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

inline bool& smoke() {
    static bool on = false;
    return on;
}

// `full`, or `tiny` under --smoke.
inline int size(int full, int tiny) {
    return smoke() ? tiny : full;
}

// Takes --smoke and --repetitions=N out of the arguments, then hands the rest
// to the benchmark library (which stops the program on one it does not know).
// Gives the number of interleaved repetitions of each ratio.
inline int initialize(int& argc, char** argv, int default_repetitions = 15) {
    static char one_iteration[] = "--benchmark_min_time=0";
    static std::vector<char*> args;
    int repetitions = default_repetitions;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke() = true;
        else if (std::strncmp(argv[i], "--repetitions=", 14) == 0)
            repetitions = std::max(1, std::atoi(argv[i] + 14));
        else
            args.push_back(argv[i]);
    }
    if (smoke()) {
        args.push_back(one_iteration);
        repetitions = 1;
    }
    argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&argc, args.data());
    if (benchmark::ReportUnrecognizedArguments(argc, args.data())) std::exit(1);
    return repetitions;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

inline Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return {};
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {v.front(), median, v.back()};
}

template <class F>
double milliseconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline void nothing() {}

// `ours` and `bare` run in turn, `repetitions` times, so that both sides of
// each ratio meet the same machine state (`before` runs, untimed, before
// each side); prints min / median / max of the ratios with the median times.
template <class Ours, class Bare, class Before = void (*)()>
Spread print_ratio(const char* what, int repetitions, double target, Ours&& ours, Bare&& bare,
                   Before before = nothing) {
    std::vector<double> ratios, ours_ms, bare_ms;
    for (int i = 0; i < repetitions; ++i) {
        before();
        ours_ms.push_back(milliseconds(ours));
        before();
        bare_ms.push_back(milliseconds(bare));
        ratios.push_back(ours_ms.back() / bare_ms.back());
    }
    const Spread r = spread(ratios);
    std::printf(
        "%s: ratio min %.2f / median %.2f / max %.2f over %d runs (ours %.3f ms, baseline %.3f ms; "
        "target <= %.2f)\n",
        what, r.min, r.median, r.max, repetitions, spread(ours_ms).median, spread(bare_ms).median,
        target);
    return r;
}

}  // namespace bench
