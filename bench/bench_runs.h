// What the whole-program benchmarks share: how many runs, their median, where the program is.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zrv::bench {

// ZRV_BENCH_RUNS when set (at least 1), else `fallback`.
inline int Runs(int fallback) {
    const char* n = std::getenv("ZRV_BENCH_RUNS");
    return n && std::atoi(n) >= 1 ? std::atoi(n) : fallback;
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The runnable folder: ZRV_RUN_DIR, else build/run beside the benchmark's own folder.
inline std::string RunDir() {
    if (const char* d = std::getenv("ZRV_RUN_DIR")) return d;
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".." / "run").string();
}

// In a forked child: output to /dev/null, into `dir`, then runs `args` (from PATH).
[[noreturn]] inline void ExecQuietly(std::vector<std::string> args, const std::string& dir) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

} // namespace zrv::bench
