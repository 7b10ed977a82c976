// A 60 MB track served as an HLS playlist (AES-128 segments), downloaded by the
// whole program against `ffmpeg -i URL -c copy` from the same local server.
//
// How the comparison is made:
//  * ffmpeg makes the material before the runs: a 25-minute tone as 320 kbit/s MP3
//    (about 60 MB), cut into 10-second transport-stream segments and encrypted.
//  * Ours: the program starts with a fresh home whose one tab is a fake VK page;
//    the page asks for the download. The clock runs from the playlist's first
//    request at the server to the finished file: renamed into place and tagged.
//    Start-up of the program is not counted; the tagging is.
//  * ffmpeg: the clock runs from fork to exit (its start-up, some tens of
//    milliseconds, is counted; it fetches one segment at a time).
//  * Runs alternate which side goes first; medians of N runs (ZRV_BENCH_RUNS, 3).
// The ratio speed_vs_ffmpeg is ffmpeg's time over ours: above 1, we are faster.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_runs.h"
#include "downloads/hls_fixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using zrv::bench::Median;
using zrv::bench::RunDir;

pid_t Spawn(const std::vector<std::string>& args, const std::string& dir,
            const std::vector<std::pair<std::string, std::string>>& env) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    for (const auto& [k, v] : env)
        setenv(k.c_str(), v.c_str(), 1);
    zrv::bench::ExecQuietly(args, dir);
}

void StopProgram(pid_t pid) {
    kill(pid, SIGTERM);
    auto end = Clock::now() + 20s;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
}

struct Material {
    zrv::test::HlsFixture fx{1500, 320, 10};
    zrv::test::LocalServer files;
    std::atomic<bool> armed{false};
    Clock::time_point playlistAsked;
    Material() {
        files.server().set_pre_routing_handler(
            [this](const httplib::Request& req, httplib::Response&) {
                if (req.path == "/aes/index.m3u8" && armed.exchange(false))
                    playlistAsked = Clock::now();
                return httplib::Server::HandlerResponse::Unhandled;
            });
        files.server().set_mount_point("/", fx.dir);
        files.server().set_keep_alive_max_count(1);
        files.Start();
    }
    std::string url() const { return files.url("/aes/index.m3u8"); }
};

// Seconds, or -1 when the file did not come out as the source's frames.
double Ours(Material& m) {
    char tmpl[] = "/tmp/zrv-hls-bench-XXXXXX";
    const std::string home = mkdtemp(tmpl);
    const std::string user = home + "/.config/Zorvi";
    zrv::test::WriteFile(user + "/settings.jso", R"({"RPanel":{"Hidden":1}})");
    zrv::test::WriteFile(user + "/history.jso",
                         R"({"tabs":[{"title":"vk","url":"http://vk.com/audio"}],"trash":[]})");
    zrv::test::LocalServer vk;
    const std::string url = m.url();
    vk.server().Get(".*", [url](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><meta charset='utf-8'></head><body><script>"
                        "window.addEventListener('load', function () {"
                        "  zrvpc_DownloadTrack('" +
                            url +
                            "', 'Bench', 'Track'); });"
                            "</script></body></html>",
                        "text/html; charset=utf-8");
    });
    vk.Start();
    m.armed = true;
    const std::string proxy = vk.url("");
    pid_t pid = Spawn({"./zorvi"}, RunDir(),
                      {{"HOME", home},
                       {"XDG_CONFIG_HOME", home + "/.config"},
                       {"XDG_CACHE_HOME", home + "/.cache"},
                       {"XDG_DATA_HOME", home + "/.local/share"},
                       {"XDG_DOWNLOAD_DIR", home + "/Downloads"},
                       {"http_proxy", proxy},
                       {"https_proxy", proxy},
                       {"no_proxy", "127.0.0.1,localhost"},
                       {"GDK_BACKEND", "x11"},
                       {"NO_AT_BRIDGE", "1"}});
    const std::string target = home + "/Downloads/Bench - Track.mp3";
    const auto deadline = Clock::now() + 300s;
    double seconds = -1;
    while (Clock::now() < deadline) {
        struct stat st {};
        if (stat(target.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) > m.fx.mp3.size()) {
            char head[3] = {};
            int fd = open(target.c_str(), O_RDONLY);
            bool tagged = fd >= 0 && read(fd, head, 3) == 3 && std::string(head, 3) == "ID3";
            if (fd >= 0) close(fd);
            if (tagged && !m.armed) {
                seconds = std::chrono::duration<double>(Clock::now() - m.playlistAsked).count();
                break;
            }
        }
        std::this_thread::sleep_for(2ms);
    }
    std::this_thread::sleep_for(500ms); // let the tagger close the file
    if (zrv::test::WithoutId3(zrv::test::ReadFile(target)) != m.fx.mp3) seconds = -1;
    StopProgram(pid);
    fs::remove_all(home);
    return seconds;
}

double Ffmpeg(Material& m) {
    const std::string out = m.fx.dir + "/ffmpeg-out.mp3";
    auto t0 = Clock::now();
    pid_t pid = Spawn({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", m.url(), "-c", "copy", out},
                      "", {});
    int status = 0;
    waitpid(pid, &status, 0);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    struct stat st {};
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && stat(out.c_str(), &st) == 0 &&
              static_cast<size_t>(st.st_size) >= m.fx.mp3.size() * 9 / 10;
    fs::remove(out);
    return ok ? s : -1;
}

void BM_HlsTrackVsFfmpeg(benchmark::State& state) {
    if (!getenv("DISPLAY")) {
        state.SkipWithError("needs a display");
        return;
    }
    Material m;
    std::vector<double> ours, peer;
    bool ok = true;
    for (auto _ : state) {
        for (int i = 0; i < zrv::bench::Runs(3); ++i) {
            double a = 0, b = 0;
            if (i % 2 == 0) {
                a = Ours(m);
                b = Ffmpeg(m);
            } else {
                b = Ffmpeg(m);
                a = Ours(m);
            }
            ok = ok && a > 0 && b > 0;
            ours.push_back(a);
            peer.push_back(b);
        }
    }
    const double mb = static_cast<double>(m.fx.mp3.size()) / (1 << 20);
    state.counters["track_MB"] = mb;
    state.counters["ours_s"] = Median(ours);
    state.counters["ffmpeg_s"] = Median(peer);
    state.counters["speed_vs_ffmpeg"] = Median(ours) > 0 ? Median(peer) / Median(ours) : 0;
    if (!ok) state.SkipWithError("a download came out wrong");
}
BENCHMARK(BM_HlsTrackVsFfmpeg)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
