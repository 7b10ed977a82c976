// The segmented downloader against aria2c (three connections) and curl (one)
// on one local server that caps every connection at the same rate; and, with
// no cap, against curl on loopback; and the memory a large download costs.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "../tests/downloads/file_server.h"
#include "downloads/multipart_http.h"

namespace {

// One download's wall time, its CPU seconds, and whether the result had the expected size.
struct Run {
    double seconds = 0, cpu = 0;
    bool ok = false;
};

// User plus system CPU in seconds, e.g. 1 s 200000 µs user and 0 s 300000 µs system give 1.5;
// microsecond sums past a million still divide out correctly.
double CpuOf(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Opened at its end, so tellg is the size; -1 when it cannot be opened, which never equals a real
// size.
long FileSize(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    return f ? static_cast<long>(f.tellg()) : -1;
}

// A line such as "VmRSS:   123456 kB" yields 123456: stol skips the spaces and stops at " kB". A
// missing key gives 0.
long StatusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return 0;
}

// Ours, on this thread's main loop; the server's threads are not counted.
Run Ours(const std::string& url, const std::string& path, size_t size) {
    Run r;
    zrv::TDownloadFile file(path, true);
    zrv::TMultiPartHttp http;
    http.URL = url;
    http.stream = &file;
    http.StateFileName = path + ".state";
    bool done = false;
    // The status and text are ignored; success is judged by the byte count after the loop.
    http.onRequestDone = [&](zrv::TMultiPartHttp*, int, const std::string&) { done = true; };
    rusage a{}, b{};
    // RUSAGE_THREAD counts only this thread, which is why the server's threads in the same process
    // are left out.
    getrusage(RUSAGE_THREAD, &a);
    auto t0 = std::chrono::steady_clock::now();
    http.Start();
    // The download advances only while this thread iterates the default main context; there is no
    // time limit.
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    getrusage(RUSAGE_THREAD, &b);
    r.cpu = CpuOf(b) - CpuOf(a);
    r.ok = http.received() == static_cast<int64_t>(size);
    return r;
}

// A peer program, timed and charged with its own CPU time.
Run Program(std::vector<std::string> argv, const std::string& path, size_t size) {
    Run r;
    rusage a{}, b{};
    // RUSAGE_CHILDREN covers only children already waited for, so the difference taken after
    // waitpid is this child's CPU time.
    getrusage(RUSAGE_CHILDREN, &a);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (auto& s : argv)
            args.push_back(s.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only if exec fails, e.g. the program is not on PATH; 127 makes the run count as
        // failed.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    getrusage(RUSAGE_CHILDREN, &b);
    r.cpu = CpuOf(b) - CpuOf(a);
    // Needs a zero exit and a file of exactly the expected size.
    r.ok =
        WIFEXITED(status) && WEXITSTATUS(status) == 0 && FileSize(path) == static_cast<long>(size);
    return r;
}

// Reproducible varied bytes from the index: i = 0 gives 0; i = 1 gives 2654435761 >> 13 = 324027,
// whose low byte is 187.
std::string Body(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 2654435761u >> 13);
    return s;
}

std::string TempDir() {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/zrv-bench-XXXXXX";
    return mkdtemp(tmpl);
}

void Report(benchmark::State& state, const char* name, const Run& r, double mb) {
    // A failed run reports 0 MB/s, while its CPU time is still reported.
    state.counters[std::string(name) + "_MBps"] = r.ok ? mb / r.seconds : 0;
    state.counters[std::string(name) + "_cpu_s"] = r.cpu;
}

void BM_DownloadCapped(benchmark::State& state) {
    const size_t size = 200u << 20;
    const double mb = static_cast<double>(size) / (1 << 20);
    zrv::test::FileServer server(Body(size));
    // Per-connection cap from the argument in MiB/s: 20 gives 20 << 20 = 20971520 bytes per
    // second.
    server.options().rateBytesPerSec = static_cast<long>(state.range(0)) << 20;
    server.Start();
    std::string dir = TempDir();
    for (auto _ : state) {
        Run ours = Ours(server.url(), dir + "/ours", size);
        // Three connections over three splits, written as dir/aria so the size check finds it.
        Run aria = Program({"aria2c", "-q", "-x3", "-s3", "--file-allocation=none",
                            "--allow-overwrite=true", "-d", dir, "-o", "aria", server.url()},
                           dir + "/aria", size);
        Run curl = Program({"curl", "-s", "-o", dir + "/curl", server.url()}, dir + "/curl", size);
        Report(state, "ours", ours, mb);
        Report(state, "aria2c", aria, mb);
        Report(state, "curl", curl, mb);
        // Other program's time over ours: above 1 we are faster. cpu_vs_aria2c is the other way
        // round: below 1 we use less CPU.
        state.counters["speed_vs_aria2c"] = aria.seconds / ours.seconds;
        state.counters["speed_vs_curl"] = curl.seconds / ours.seconds;
        state.counters["cpu_vs_aria2c"] = ours.cpu / aria.cpu;
        if (!ours.ok || !aria.ok || !curl.ok) state.SkipWithError("a download came out wrong");
    }
    // The temporary folder goes only after all iterations, through a shell command.
    g_spawn_command_line_sync(("rm -rf " + dir).c_str(), nullptr, nullptr, nullptr, nullptr);
}
// Per-connection cap in MiB/s.
BENCHMARK(BM_DownloadCapped)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DownloadLoopback(benchmark::State& state) {
    // No rate is set on this server, so the loopback speed is the limit.
    const size_t size = 500u << 20;
    const double mb = static_cast<double>(size) / (1 << 20);
    zrv::test::FileServer server(Body(size));
    server.Start();
    std::string dir = TempDir();
    for (auto _ : state) {
        Run ours = Ours(server.url(), dir + "/ours", size);
        Run curl = Program({"curl", "-s", "-o", dir + "/curl", server.url()}, dir + "/curl", size);
        Report(state, "ours", ours, mb);
        Report(state, "curl", curl, mb);
        state.counters["speed_vs_curl"] = curl.seconds / ours.seconds;
        if (!ours.ok || !curl.ok) state.SkipWithError("a download came out wrong");
    }
    g_spawn_command_line_sync(("rm -rf " + dir).c_str(), nullptr, nullptr, nullptr, nullptr);
}
BENCHMARK(BM_DownloadLoopback)->Iterations(1)->Unit(benchmark::kMillisecond);

// What a 1 GiB download adds to the process's peak resident size, beyond the
// server's copy of the file (which is resident before the measurement).
void BM_DownloadMemory(benchmark::State& state) {
    const size_t size = 1024u << 20;
    zrv::test::FileServer server(Body(size));
    server.Start();
    std::string dir = TempDir();
    for (auto _ : state) {
        // Taken after the server holds its 1 GiB copy, so that copy is in the baseline; VmHWM is
        // the process's peak resident size, and the kB difference / 1024 gives MiB.
        long before = StatusKb("VmRSS:");
        Run ours = Ours(server.url(), dir + "/ours", size);
        long peak = StatusKb("VmHWM:");
        state.counters["peak_growth_MB"] = static_cast<double>(peak - before) / 1024;
        if (!ours.ok) state.SkipWithError("the download came out wrong");
    }
    g_spawn_command_line_sync(("rm -rf " + dir).c_str(), nullptr, nullptr, nullptr, nullptr);
}
BENCHMARK(BM_DownloadMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
