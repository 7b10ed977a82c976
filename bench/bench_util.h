// Small helpers the benchmarks share: how many rounds to run and the median of a sample.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zrv::bench {

// Rounds per comparison: ZRV_BENCH_RUNS when it is set to 1 or more, else `def`.
inline int Runs(int def) {
    const char* n = std::getenv("ZRV_BENCH_RUNS");
    return n && std::atoi(n) >= 1 ? std::atoi(n) : def;
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

} // namespace zrv::bench
