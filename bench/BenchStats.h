#pragma once
// Figures of the benchmarks: every figure is a series of rounds, each round
// measured beside its reference, so a busy machine slows both alike. A figure
// is the median of its rounds, shown with its spread (the lowest and highest
// round); a ratio is the median of the rounds' own ratios, never a ratio of
// two medians taken from different rounds.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace zelmora::bench {

struct Series {
    std::vector<double> values;

    void add(double v) { values.push_back(v); }
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
    }
    double low() const { return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end()); }
    double high() const { return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()); }
};

// One line a bench.sh table row is made of:
//   FIGURE <key> <median> <low> <high>
inline void report(const char* key, const Series& s)
{
    std::printf("FIGURE %s %.3f %.3f %.3f\n", key, s.median(), s.low(), s.high());
}

} // namespace zelmora::bench
