// The whole program against aria2c and curl: a local VK page asks for a
// track download, and the time runs from the file's first request to the
// finished, tagged file (for the peers: to their exit), with the CPU time
// of the whole process tree over that span. The three take turns, round by
// round, on the same server, so a busy moment of the machine hits all three.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/downloads/file_server.h"
#include "bench_runs.h"
#include "e2e/program_harness.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Run {
    double seconds = 0, cpu = 0;
    bool ok = false;
};

// User plus system time of `root` and every process below it, in seconds.
double TreeCpu(pid_t root) {
    std::map<pid_t, std::pair<pid_t, double>> procs; // pid -> (parent, cpu)
    static const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
        pid_t pid = atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream f("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        if (!std::getline(f, line)) continue;
        // Fields after the command's closing parenthesis: state, ppid, ... utime (14), stime (15).
        std::istringstream s(line.substr(line.rfind(')') + 2));
        std::string field;
        std::vector<std::string> v;
        while (s >> field && v.size() < 13)
            v.push_back(field);
        if (v.size() < 13) continue;
        procs[pid] = {atoi(v[1].c_str()), (atof(v[11].c_str()) + atof(v[12].c_str())) / tick};
    }
    if (d) closedir(d);
    double sum = 0;
    for (auto& [pid, info] : procs) {
        for (pid_t p = pid; p > 1; p = procs.count(p) ? procs[p].first : 0)
            if (p == root) {
                sum += info.second;
                break;
            }
    }
    return sum;
}

// CPU seconds of every thread below `root` (itself included), keyed
// "process/thread" by their names; threads of one name are summed.
std::map<std::string, double> ThreadCpu(pid_t root) {
    std::map<std::string, double> out;
    static const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    auto field = [](const std::string& path, std::string& name, pid_t& parent, double& cpu) {
        std::ifstream f(path);
        std::string line;
        if (!std::getline(f, line) || line.find('(') == std::string::npos) return false;
        name = line.substr(line.find('(') + 1, line.rfind(')') - line.find('(') - 1);
        std::istringstream s(line.substr(line.rfind(')') + 2));
        std::vector<std::string> v;
        for (std::string x; v.size() < 13 && s >> x;)
            v.push_back(x);
        if (v.size() < 13) return false;
        parent = atoi(v[1].c_str());
        cpu = (atof(v[11].c_str()) + atof(v[12].c_str())) / tick;
        return true;
    };
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, std::string> names;
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
        pid_t pid = atoi(e->d_name);
        std::string name;
        pid_t parent = 0;
        double cpu = 0;
        if (pid > 0 && field("/proc/" + std::string(e->d_name) + "/stat", name, parent, cpu)) {
            parents[pid] = parent;
            names[pid] = name;
        }
    }
    if (d) closedir(d);
    for (auto& [pid, name] : names) {
        bool below = false;
        for (pid_t p = pid; p > 1 && !below; p = parents.count(p) ? parents[p] : 0)
            below = p == root;
        if (!below) continue;
        std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR* t = opendir(tasks.c_str());
        while (dirent* e = t ? readdir(t) : nullptr) {
            std::string thread;
            pid_t parent = 0;
            double cpu = 0;
            if (atoi(e->d_name) > 0 &&
                field(tasks + "/" + e->d_name + "/stat", thread, parent, cpu))
                out[name + "/" + thread] += cpu;
        }
        if (t) closedir(t);
    }
    return out;
}

// With ZRV_BENCH_THREADS set, where the program's CPU went over the window,
// thread by thread (for finding what to make cheaper).
void PrintThreadCpu(const std::map<std::string, double>& before,
                    const std::map<std::string, double>& after) {
    std::vector<std::pair<double, std::string>> rows;
    for (auto& [name, cpu] : after) {
        auto b = before.find(name);
        double used = cpu - (b == before.end() ? 0 : b->second);
        if (used >= 0.005) rows.push_back({used, name});
    }
    std::sort(rows.rbegin(), rows.rend());
    for (auto& [used, name] : rows)
        fprintf(stderr, "  %6.2f s  %s\n", used, name.c_str());
}

// Times the process's main thread gave up the CPU to wait (poll and the like).
long Wakeups(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return atol(line.c_str() + 24);
    return 0;
}

off_t SizeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The file as the program leaves it: [ID3v2][the served bytes][ID3v1].
bool Tagged(const std::string& path, const std::string& body, bool check) {
    std::ifstream f(path, std::ios::binary);
    char h[10];
    if (!f.read(h, 10) || std::string(h, 3) != "ID3") return false;
    int64_t head = 10;
    for (int i = 6; i < 10; ++i)
        head += static_cast<int64_t>(h[i] & 0x7F) << (7 * (9 - i));
    if (SizeOf(path) != head + static_cast<off_t>(body.size()) + 128) return false;
    if (!check) return true;
    std::string all = zrv::test::ReadFile(path);
    return all.compare(static_cast<size_t>(head), body.size(), body) == 0 &&
           all.compare(all.size() - 128, 3, "TAG") == 0;
}

Run Ours(zrv::test::FileServer& files, const std::string& body) {
    Run r;
    zrv::test::TempHome home;
    const std::string user = home.path() + "/.config/Zorvi";
    zrv::test::WriteFile(user + "/settings.jso", R"({"RPanel":{"Hidden":0}})");
    zrv::test::WriteFile(user + "/history.jso",
                         R"({"tabs":[{"title":"vk","url":"http://vk.com/audio"}],"trash":[]})");
    zrv::test::LocalServer vk;
    // The click comes once the page has settled, as a user's would: for its
    // first seconds a fresh web process compiles the software renderer's
    // shaders (up to half a second of CPU on llvmpipe, with the fresh home's
    // empty shader cache; seen with perf still 8 s after the load in some
    // runs, never at 9 s), which no download causes.
    const int clickMs =
        std::getenv("ZRV_BENCH_CLICK_MS") ? atoi(std::getenv("ZRV_BENCH_CLICK_MS")) : 10000;
    vk.server().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><meta charset='utf-8'></head><body><script>"
                        "window.addEventListener('load', function () { setTimeout(function () {"
                        "  zrvpc_DownloadTrack('" +
                            files.url() + "', 'Artist', 'Title'); }, " + std::to_string(clickMs) +
                            "); });</script></body></html>",
                        "text/html; charset=utf-8");
    });
    vk.Start();
    int before = files.requests();
    pid_t pid = zrv::test::StartZorvi({}, vk.url(""));
    const std::string target = home.path() + "/Downloads/Artist - Title.mp3";
    auto limit = Clock::now() + 120s;
    while (files.requests() == before && Clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    auto t0 = files.firstRequestAt();
    double cpu0 = TreeCpu(pid);
    const bool threads = std::getenv("ZRV_BENCH_THREADS") != nullptr;
    auto threads0 = threads ? ThreadCpu(pid) : std::map<std::string, double>();
    long wakeups0 = threads ? Wakeups(pid) : 0;
    // With ZRV_BENCH_PERF=<file>, perf samples the program's main process over the window.
    pid_t perf = 0;
    if (const char* out = std::getenv("ZRV_BENCH_PERF")) {
        perf = fork();
        if (perf == 0)
            zrv::bench::ExecQuietly(
                {"perf", "record", "-F", "4000", "-g", "-o", out,
                 std::getenv("ZRV_BENCH_PERF_ALL") ? "-a" : "-p",
                 std::getenv("ZRV_BENCH_PERF_ALL") ? "-q" : std::to_string(pid)},
                "");
    }
    while (!Tagged(target, body, false) && Clock::now() < limit)
        std::this_thread::sleep_for(2ms);
    if (perf > 0) {
        kill(perf, SIGINT);
        waitpid(perf, nullptr, 0);
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.cpu = TreeCpu(pid) - cpu0;
    if (threads) {
        fprintf(stderr, "program: %.2f s, %.2f s CPU, main thread woken %ld times\n", r.seconds,
                r.cpu, Wakeups(pid) - wakeups0);
        PrintThreadCpu(threads0, ThreadCpu(pid));
    }
    kill(pid, SIGTERM);
    zrv::test::WaitExit(pid, 30s);
    r.ok = Tagged(target, body, true);
    return r;
}

// A peer program: from the first request it makes to its exit.
Run Peer(zrv::test::FileServer& files, std::vector<std::string> argv, const std::string& path,
         size_t size) {
    Run r;
    rusage a{}, b{};
    getrusage(RUSAGE_CHILDREN, &a);
    int before = files.requests();
    pid_t pid = fork();
    if (pid == 0) zrv::bench::ExecQuietly(argv, "");
    int status = 0;
    waitpid(pid, &status, 0);
    auto end = Clock::now();
    getrusage(RUSAGE_CHILDREN, &b);
    auto cpu = [](const rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    r.seconds = std::chrono::duration<double>(
                    end - (files.requests() > before ? files.firstRequestAt() : end))
                    .count();
    r.cpu = cpu(b) - cpu(a);
    if (std::getenv("ZRV_BENCH_THREADS"))
        fprintf(stderr, "%s: %.2f s, %.2f s CPU, woken %ld times\n", argv[0].c_str(), r.seconds,
                r.cpu, b.ru_nvcsw - a.ru_nvcsw);
    r.ok =
        WIFEXITED(status) && WEXITSTATUS(status) == 0 && SizeOf(path) == static_cast<off_t>(size);
    return r;
}

std::string Mp3Body(size_t bytes) {
    std::string s = zrv::test::SilentMp3(static_cast<int>(bytes / 417 + 1));
    s.resize(bytes);
    return s;
}

void Measure(benchmark::State& state, long rateMiB, bool withAria) {
    const size_t size = 200u << 20;
    std::string body = Mp3Body(size);
    char tmpl[] = "/tmp/zrv-program-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::vector<double> ours, oursCpu, aria, ariaCpu, curl;
    bool ok = true;
    for (auto _ : state) {
        for (int round = 0; round < zrv::bench::Runs(3); ++round) {
            // A fresh server per run, so "first request" means that run's.
            auto server = [&] {
                auto s = std::make_unique<zrv::test::FileServer>(body);
                s->options().rateBytesPerSec = rateMiB << 20;
                s->Start();
                return s;
            };
            auto s1 = server();
            Run o = Ours(*s1, body);
            ours.push_back(o.seconds);
            oursCpu.push_back(o.cpu);
            ok = ok && o.ok;
            if (withAria) {
                auto s2 = server();
                unlink((dir + "/aria").c_str());
                Run a = Peer(*s2,
                             {"aria2c", "-q", "-x3", "-s3", "-k1M", "--file-allocation=none",
                              "--allow-overwrite=true", "-d", dir, "-o", "aria", s2->url()},
                             dir + "/aria", size);
                aria.push_back(a.seconds);
                ariaCpu.push_back(a.cpu);
                ok = ok && a.ok;
            }
            auto s3 = server();
            Run c = Peer(*s3, {"curl", "-s", "-o", dir + "/curl", s3->url()}, dir + "/curl", size);
            curl.push_back(c.seconds);
            ok = ok && c.ok;
        }
    }
    state.counters["ours_s"] = zrv::bench::Median(ours);
    state.counters["ours_cpu_s"] = zrv::bench::Median(oursCpu);
    state.counters["curl_s"] = zrv::bench::Median(curl);
    state.counters["speed_vs_curl"] = zrv::bench::Median(curl) / zrv::bench::Median(ours);
    if (withAria) {
        state.counters["aria2c_s"] = zrv::bench::Median(aria);
        state.counters["aria2c_cpu_s"] = zrv::bench::Median(ariaCpu);
        state.counters["speed_vs_aria2c"] = zrv::bench::Median(aria) / zrv::bench::Median(ours);
        state.counters["cpu_vs_aria2c"] = zrv::bench::Median(oursCpu) / zrv::bench::Median(ariaCpu);
    }
    std::system(("rm -rf " + dir).c_str());
    if (!ok) state.SkipWithError("a download came out wrong or did not finish");
}

// 200 MiB, every connection capped at 20 MiB/s: three connections can do it in 3.33 s.
void BM_ProgramDownloadCapped(benchmark::State& state) {
    Measure(state, 20, true);
}
BENCHMARK(BM_ProgramDownloadCapped)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same without a cap, against one curl connection on loopback.
void BM_ProgramDownloadLoopback(benchmark::State& state) {
    Measure(state, 0, false);
}
BENCHMARK(BM_ProgramDownloadLoopback)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
