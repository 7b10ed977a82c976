// Loading and writing back the bookmark and history stores, against a bare parse and dump of the
// same file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "browser/history.h"
#include "core/atomic_file.h"
#include "core/json_file.h"
#include "fastdial/bookmarks.h"

namespace {

constexpr int kEntries = 10000;

// A folder for the fixture files, removed at exit.
struct BenchDir {
    std::string path;
    BenchDir() {
        char tmpl[] = "/tmp/zrv-bench-XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : ".";
    }
    ~BenchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

BenchDir& Dir() {
    static BenchDir d;
    return d;
}

std::string Title(int i) {
    return "Страница " + std::to_string(i) + " — Моя музыка ВКонтакте";
}

std::string MakeBookmarksFile() {
    zrv::Json list = zrv::Json::array();
    for (int i = 0; i < kEntries; ++i)
        list.push_back(
            {{"title", Title(i)},
             {"url", "http://vk.com/audios" + std::to_string(i) + "?q=песня"},
             {"favicon", "http://vk.com/images/favicon" + std::to_string(i % 7) + ".ico"}});
    std::string path = Dir().path + "/bookmarks.jso";
    zrv::WriteJsonFile(path, zrv::Json{{"bookmarks", list}});
    return path;
}

std::string MakeHistoryFile() {
    auto tabs = [](int n, const char* what) {
        zrv::Json a = zrv::Json::array();
        for (int i = 0; i < n; ++i)
            a.push_back({{"title", Title(i)},
                         {"url", std::string("http://vk.com/") + what + std::to_string(i)},
                         {"favicon", ""},
                         {"pinned", false}});
        return a;
    };
    std::string path = Dir().path + "/history.jso";
    zrv::WriteJsonFile(path,
                       zrv::Json{{"tabs", tabs(kEntries, "id")}, {"trash", tabs(10, "club")}});
    return path;
}

// The peer: read the file, nlohmann's parse, dump, write the text back.
void BareRoundTrip(const std::string& path, const std::string& out) {
    auto text = zrv::ReadWholeFile(path);
    zrv::Json j = zrv::Json::parse(*text);
    std::string dumped = j.dump();
    std::ofstream(out, std::ios::binary | std::ios::trunc) << dumped;
    benchmark::DoNotOptimize(dumped.data());
}

double Seconds(const std::function<void()>& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration runs ours and the peer back to back, so both see the same
// machine state; the counters give the totals and their ratio.
void Compare(benchmark::State& state, const std::string& path, const std::function<void()>& ours) {
    const std::string bareOut = path + ".bare";
    double tOurs = 0, tBare = 0;
    for (auto _ : state) {
        tOurs += Seconds(ours);
        tBare += Seconds([&] { BareRoundTrip(path, bareOut); });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = tOurs / n * 1e3;
    state.counters["bare_ms"] = tBare / n * 1e3;
    state.counters["ratio"] = tOurs / tBare;
}

void BM_BookmarksLoadAndWrite(benchmark::State& state) {
    static const std::string path = MakeBookmarksFile();
    Compare(state, path, [] {
        zrv::TBMStorage store(path); // loads; destruction writes it back
        if (store.count() != kEntries) std::abort();
    });
}
BENCHMARK(BM_BookmarksLoadAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistoryLoadAndWrite(benchmark::State& state) {
    static const std::string path = MakeHistoryFile();
    Compare(state, path, [] {
        zrv::TZrvHistory store(path, 10);
        if (store.countTab() != kEntries) std::abort();
    });
}
BENCHMARK(BM_HistoryLoadAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
