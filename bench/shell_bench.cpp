// Launch to the first page loaded and the memory of the whole process tree, the program against
// surf (WebKitGTK's minimal browser) on the same local pages in the same run.
//
// How the comparison is made:
//  * A local server (127.0.0.1) serves five pages with text, a style sheet and a picture; each
//    page's load handler asks for a beacon address carrying the run's tag, and the server notes
//    when it arrives. "First page loaded" is the time from fork to that beacon.
//  * The program starts with a fresh home whose saved tabs (history.jso) hold exactly the page;
//    surf gets the address as its argument and a fresh home too. Both get the same environment:
//    fresh XDG folders (so a fresh engine cache), the same display, one private session bus, one
//    GStreamer registry warmed before the runs, and a proxy on a closed local port, so nothing
//    leaves the machine. Runs alternate which side goes first; medians of N runs each.
//  * Memory is the sum of PSS (/proc/<pid>/smaps_rollup) over the whole process tree (the main
//    process and every descendant: WebKitWebProcess, WebKitNetworkProcess, ...), read once all
//    pages have sent their beacon plus a settle time. surf has no tabs, so five tabs of ours are
//    set against five surf processes, one per page, summed. One tab against one surf is reported
//    too: that is the per-process comparison, where the program's own panels (player, downloads,
//    music search, stores) are not shared with anything.
// Each benchmark reports the ratio ours/surf; the medians are shown beside it for reading.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_runs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPages = 5;

int Runs() {
    return zrv::bench::Runs(5);
}

using zrv::bench::Median;
using zrv::bench::RunDir;

// ------------------------------------------------------------------ pages

std::string Png(int n) {
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 480, 270);
    int stride = gdk_pixbuf_get_rowstride(pb);
    guchar* px = gdk_pixbuf_get_pixels(pb);
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 480; ++x) {
            guchar* p = px + y * stride + x * 3;
            p[0] = guchar((x * 255 / 480 + n * 50) % 256);
            p[1] = guchar(y * 255 / 270);
            p[2] = guchar(((x ^ y) + n * 30) % 256);
        }
    gchar* buf = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pb, &buf, &size, "png", nullptr, nullptr);
    std::string out(buf ? buf : "", size);
    g_free(buf);
    g_object_unref(pb);
    return out;
}

const char* const kCss = R"(body{font-family:sans-serif;margin:0;background:#f4f5f7;color:#222}
header{background:#4a76a8;color:#fff;padding:12px 24px}header nav a{color:#fff;margin-right:16px}
main{display:grid;grid-template-columns:2fr 1fr;gap:24px;padding:24px;max-width:1000px}
article p{line-height:1.5;margin:0 0 12px}aside{background:#fff;border-radius:8px;padding:16px;
box-shadow:0 1px 3px rgba(0,0,0,.15)}aside li{padding:4px 0;border-bottom:1px solid #eee}
img{max-width:100%;border-radius:6px}table{border-collapse:collapse;width:100%}
td,th{border:1px solid #ddd;padding:6px;text-align:left}th{background:#e9eef4}
footer{padding:24px;color:#777;font-size:12px}.tag{display:inline-block;background:#dfe6ee;
border-radius:10px;padding:2px 8px;margin:2px;font-size:12px}
)";

std::string Page(int n) {
    std::ostringstream h;
    h << "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Страница " << n
      << "</title><link rel='stylesheet' href='/style.css'></head><body>"
      << "<header><nav><a href='#'>Новости</a><a href='#'>Музыка</a><a href='#'>Видео</a>"
      << "<a href='#'>Друзья</a></nav><h1>Страница " << n << "</h1></header><main><article>"
      << "<img src='/img/" << n << ".png' width='480' height='270' alt=''>";
    for (int i = 0; i < 12; ++i)
        h << "<p>Абзац " << i << " страницы " << n
          << ". Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
             "incididunt ut labore et dolore magna aliqua. Съешь же ещё этих мягких французских "
             "булок, да выпей чаю. Ut enim ad minim veniam, quis nostrud exercitation ullamco "
             "laboris nisi ut aliquip ex ea commodo consequat.</p>";
    h << "<table><tr><th>Исполнитель</th><th>Название</th><th>Время</th></tr>";
    for (int i = 0; i < 10; ++i)
        h << "<tr><td>Артист " << i << "</td><td>Песня " << i * 7 + n << "</td><td>3:" << 10 + i
          << "</td></tr>";
    h << "</table></article><aside><ul>";
    for (int i = 0; i < 15; ++i)
        h << "<li>Ссылка " << i << " <span class='tag'>#" << i + n << "</span></li>";
    h << "</ul></aside></main><footer>Локальная страница для замера</footer><script>"
      << "addEventListener('load',function(){new Image().src='/beacon?p=" << n
      << "&'+location.search.substring(1);});</script></body></html>";
    return h.str();
}

// The local site and the beacons it has seen, by run tag.
class Site {
public:
    Site() {
        for (int i = 0; i < kPages; ++i)
            png_[i] = Png(i);
        srv_.Get("/style.css", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(kCss, "text/css");
        });
        srv_.Get(R"(/img/(\d)\.png)", [this](const httplib::Request& q, httplib::Response& r) {
            r.set_content(png_[std::stoi(q.matches[1]) % kPages], "image/png");
        });
        srv_.Get(R"(/p/(\d)\.html)", [](const httplib::Request& q, httplib::Response& r) {
            r.set_content(Page(std::stoi(q.matches[1])), "text/html; charset=utf-8");
        });
        srv_.Get("/beacon", [this](const httplib::Request& q, httplib::Response& r) {
            {
                std::lock_guard<std::mutex> l(m_);
                seen_[q.get_param_value("r")].insert(q.get_param_value("p"));
                at_[q.get_param_value("r")] = Clock::now();
            }
            cv_.notify_all();
            r.status = 204;
        });
        port_ = srv_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
    }
    ~Site() {
        srv_.stop();
        thread_.join();
    }
    std::string Url(int page, const std::string& tag) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/p/" + std::to_string(page) +
               ".html?r=" + tag;
    }
    // Waits until `count` different pages sent the beacon tagged `tag`; the
    // time the last one arrived, or nothing when the limit passed.
    bool WaitBeacons(const std::string& tag, size_t count, Clock::time_point& at,
                     std::chrono::seconds limit = 90s) {
        std::unique_lock<std::mutex> l(m_);
        bool ok = cv_.wait_for(l, limit, [&] { return seen_[tag].size() >= count; });
        if (ok) at = at_[tag];
        return ok;
    }

private:
    httplib::Server srv_;
    std::thread thread_;
    int port_ = 0;
    std::string png_[kPages];
    std::mutex m_;
    std::condition_variable cv_;
    std::map<std::string, std::set<std::string>> seen_;
    std::map<std::string, Clock::time_point> at_;
};

// ------------------------------------------------------------------ processes

// Parent of every process, read from /proc/<pid>/stat.
std::map<pid_t, pid_t> ParentMap() {
    std::map<pid_t, pid_t> parents;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream f(e.path() / "stat");
        std::string stat;
        std::getline(f, stat);
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        parents[std::stoi(name)] = ppid;
    }
    return parents;
}

// The process and all its descendants.
std::vector<pid_t> Tree(pid_t root) {
    auto parents = ParentMap();
    std::vector<pid_t> tree{root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, ppid] : parents)
            if (ppid == tree[i]) tree.push_back(pid);
    return tree;
}

long PssKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
    return 0;
}

long TreePssKb(pid_t root) {
    long sum = 0;
    for (pid_t p : Tree(root))
        sum += PssKb(p);
    return sum;
}

// A port on 127.0.0.1 that is bound but never listens: connections are refused.
class ClosedPort {
public:
    ClosedPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~ClosedPort() { close(fd_); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// One session bus for every process of the bench, as a desktop has.
class SessionBus {
public:
    SessionBus() {
        gchar* out = nullptr;
        const gchar* argv[] = {"dbus-daemon", "--session", "--fork", "--print-address=1",
                               "--print-pid=1", nullptr};
        if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                          nullptr, nullptr, &out, nullptr, nullptr, nullptr))
            return;
        std::istringstream s(out ? out : "");
        g_free(out);
        s >> address_ >> pid_;
    }
    ~SessionBus() {
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    const std::string& address() const { return address_; }

private:
    std::string address_;
    pid_t pid_ = 0;
};

// The environment both sides share.
struct Env {
    ClosedPort proxy;
    SessionBus bus;
    std::string gstRegistry;
};

std::string FreshHome() {
    char tmpl[] = "/tmp/zrv-shell-bench-XXXXXX";
    return mkdtemp(tmpl);
}

pid_t Spawn(const Env& env, const std::string& home, const std::string& dir,
            const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("http_proxy", env.proxy.Url().c_str(), 1);
    setenv("https_proxy", env.proxy.Url().c_str(), 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("ZORVI_TEST_PLAIN_HTTP", "1", 1); // the fake sites speak plain http
    setenv("GST_REGISTRY", env.gstRegistry.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    if (!env.bus.address().empty())
        setenv("DBUS_SESSION_BUS_ADDRESS", env.bus.address().c_str(), 1);
    zrv::bench::ExecQuietly(args, dir);
}

// Ends a side: SIGTERM to the main process (ours then closes the normal
// way), SIGKILL when it does not end; then every process of its tree that
// is still there. Orphans come to us (we are their subreaper) and are reaped.
void Stop(pid_t root) {
    std::vector<pid_t> tree = Tree(root);
    kill(root, SIGTERM);
    auto end = Clock::now() + 20s;
    while (waitpid(root, nullptr, WNOHANG) == 0) {
        if (Clock::now() > end) {
            kill(root, SIGKILL);
            waitpid(root, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    end = Clock::now() + 5s;
    for (pid_t p : tree) {
        if (p == root) continue;
        while (kill(p, 0) == 0 && Clock::now() < end) {
            waitpid(p, nullptr, WNOHANG);
            std::this_thread::sleep_for(20ms);
        }
        if (kill(p, 0) == 0) kill(p, SIGKILL);
        waitpid(p, nullptr, WNOHANG);
    }
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// A side of the comparison: starts itself on the given pages in a fresh
// home, returning the main processes (ours: one; surf: one per page).
struct Side {
    virtual ~Side() = default;
    virtual std::vector<pid_t> Start(const Env& env, const std::string& home,
                                     const std::vector<std::string>& urls) = 0;
};

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

struct Ours : Side {
    std::vector<pid_t> Start(const Env& env, const std::string& home,
                             const std::vector<std::string>& urls) override {
        std::string tabs;
        for (const auto& u : urls)
            tabs += std::string(tabs.empty() ? "" : ",") + "{\"title\":\"\",\"url\":" +
                    JsonString(u) + ",\"favicon\":\"\",\"pinned\":false}";
        fs::create_directories(home + "/.config/Zorvi");
        std::ofstream(home + "/.config/Zorvi/history.jso")
            << "{\"tabs\":[" << tabs << "],\"trash\":[]}";
        return {Spawn(env, home, RunDir(), {"./zorvi"})};
    }
};

struct Surf : Side {
    std::vector<pid_t> Start(const Env& env, const std::string& home,
                             const std::vector<std::string>& urls) override {
        std::vector<pid_t> pids;
        for (const auto& u : urls)
            pids.push_back(Spawn(env, home, "", {"surf", u}));
        return pids;
    }
};

struct Sample {
    bool ok = false;
    double seconds = 0;
    long pssKb = 0;
};

// One start of a side on `pages` pages: time to the last beacon, and the
// tree's memory `settle` after it.
Sample RunOnce(Site& site, const Env& env, Side& side, int pages, std::chrono::seconds settle) {
    static int counter = 0;
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++counter);
    std::vector<std::string> urls;
    for (int i = 0; i < pages; ++i)
        urls.push_back(site.Url(i, tag));
    const std::string home = FreshHome();
    Sample s;
    auto t0 = Clock::now();
    std::vector<pid_t> pids = side.Start(env, home, urls);
    Clock::time_point at;
    if (site.WaitBeacons(tag, static_cast<size_t>(pages), at)) {
        s.ok = true;
        s.seconds = std::chrono::duration<double>(at - t0).count();
        if (settle.count() > 0) {
            std::this_thread::sleep_for(settle);
            for (pid_t p : pids)
                s.pssKb += TreePssKb(p);
        }
    }
    for (pid_t p : pids)
        Stop(p);
    std::error_code ec;
    fs::remove_all(home, ec);
    return s;
}

bool Ready(benchmark::State& state) {
    if (!getenv("DISPLAY")) {
        state.SkipWithError("needs a display");
        return false;
    }
    if (system("command -v surf >/dev/null 2>&1") != 0) {
        state.SkipWithError("surf is not installed (apt-get install surf)");
        return false;
    }
    if (!fs::exists(RunDir() + "/zorvi")) {
        state.SkipWithError("the program is not built");
        return false;
    }
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    return true;
}

// Runs both sides `runs` times each, alternating which goes first, after
// one unmeasured start of each (libraries into the page cache, the
// GStreamer registry written).
struct Comparison {
    std::vector<Sample> ours, surf;
};

Comparison Compare(int pages, std::chrono::seconds settle, int runs) {
    Site site;
    Env env;
    const std::string shared = FreshHome();
    env.gstRegistry = shared + "/gst-registry.bin";
    Ours ours;
    Surf surf;
    RunOnce(site, env, ours, 1, 0s);
    RunOnce(site, env, surf, 1, 0s);
    Comparison c;
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            c.ours.push_back(RunOnce(site, env, ours, pages, settle));
            c.surf.push_back(RunOnce(site, env, surf, pages, settle));
        } else {
            c.surf.push_back(RunOnce(site, env, surf, pages, settle));
            c.ours.push_back(RunOnce(site, env, ours, pages, settle));
        }
    }
    std::error_code ec;
    fs::remove_all(shared, ec);
    // The single runs, for judging the spread behind the medians.
    fprintf(stderr, "  %d page(s)   ours: s / MiB        surf: s / MiB\n", pages);
    for (int i = 0; i < runs; ++i)
        fprintf(stderr, "  run %d       %6.3f / %7.1f    %6.3f / %7.1f\n", i + 1, c.ours[i].seconds,
                double(c.ours[i].pssKb) / 1024.0, c.surf[i].seconds,
                double(c.surf[i].pssKb) / 1024.0);
    return c;
}

bool AllOk(const std::vector<Sample>& v) {
    return std::all_of(v.begin(), v.end(), [](const Sample& s) { return s.ok; });
}

std::vector<double> Field(const std::vector<Sample>& v, double Sample::*f) {
    std::vector<double> out;
    for (const auto& s : v)
        out.push_back(s.*f);
    return out;
}

std::vector<double> Mib(const std::vector<Sample>& v) {
    std::vector<double> out;
    for (const auto& s : v)
        out.push_back(double(s.pssKb) / 1024.0);
    return out;
}

void BM_LaunchToFirstPageVsSurf(benchmark::State& state) {
    if (!Ready(state)) return;
    for (auto _ : state) {
        Comparison c = Compare(1, 0s, zrv::bench::Runs(5));
        if (!AllOk(c.ours) || !AllOk(c.surf)) {
            state.SkipWithError("a page never sent its beacon");
            return;
        }
        double o = zrv::bench::Median(Field(c.ours, &Sample::seconds));
        double s = zrv::bench::Median(Field(c.surf, &Sample::seconds));
        state.counters["ours_median_s"] = o;
        state.counters["surf_median_s"] = s;
        state.counters["ratio"] = o / s;
    }
}
BENCHMARK(BM_LaunchToFirstPageVsSurf)->Iterations(1)->Unit(benchmark::kSecond);

// Memory with `pages` pages open: ours with that many tabs, surf with that
// many processes.
void MemoryVsSurf(benchmark::State& state, int pages) {
    if (!Ready(state)) return;
    for (auto _ : state) {
        Comparison c = Compare(pages, 5s, std::max(3, zrv::bench::Runs(5) / 2 + 1));
        if (!AllOk(c.ours) || !AllOk(c.surf)) {
            state.SkipWithError("a page never sent its beacon");
            return;
        }
        double o = zrv::bench::Median(Mib(c.ours));
        double s = zrv::bench::Median(Mib(c.surf));
        state.counters["ours_pss_MiB"] = o;
        state.counters["surf_pss_MiB"] = s;
        state.counters["ratio"] = o / s;
    }
}

void BM_FiveTabsMemoryVsFiveSurf(benchmark::State& state) {
    MemoryVsSurf(state, kPages);
}
BENCHMARK(BM_FiveTabsMemoryVsFiveSurf)->Iterations(1)->Unit(benchmark::kSecond);

void BM_OneTabMemoryVsOneSurf(benchmark::State& state) {
    MemoryVsSurf(state, 1);
}
BENCHMARK(BM_OneTabMemoryVsOneSurf)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
