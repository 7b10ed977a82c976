// Starts and stops the real program for whole-program tests.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gdk/gdk.h>

#include "core/json_file.h"
#include "support/test_support.h"

namespace zrv::test {

// Starts build/run/zorvi with the run folder as its current folder. Outside
// hosts (VK, the update check) go through `proxy`, by default a closed local
// port, so the program never leaves this machine; 127.0.0.1 is reached directly.
inline pid_t StartZorvi(const std::vector<std::string>& args = {}, std::string proxy = "") {
    if (proxy.empty()) proxy = "http://127.0.0.1:" + std::to_string(ClosedPort());
    pid_t pid = fork();
    if (pid == 0) {
        setenv("http_proxy", proxy.c_str(), 1);
        setenv("https_proxy", proxy.c_str(), 1);
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        // The fakes of VK and of the product site speak plain http.
        setenv("ZORVI_TEST_PLAIN_HTTP", "1", 1);
        if (chdir(ZRV_RUN_DIR) != 0) _exit(127);
        std::vector<std::string> all = {"./zorvi"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the process to end: its exit status, 128 when a signal ended it,
// -1 (after killing it) when it did not end in time.
inline int WaitExit(pid_t pid, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Ends the program (SIGTERM, then waiting) when a test leaves early, e.g. on a
// failed ASSERT; a test that ends the program itself sets `pid` to -1.
struct ZorviStopper {
    pid_t pid;
    explicit ZorviStopper(pid_t p) : pid(p) {}
    ZorviStopper(const ZorviStopper&) = delete;
    ZorviStopper& operator=(const ZorviStopper&) = delete;
    ~ZorviStopper() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        WaitExit(pid, std::chrono::seconds(30));
    }
};

// Runs a shell command; its output without the last line break.
inline std::string Sh(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The program's visible window on the current display ("" when none came in time).
inline std::string WaitWindow(pid_t pid) {
    std::string ids = Sh("timeout 60 xdotool search --sync --onlyvisible --pid " +
                         std::to_string(pid) + " --name '^Zorvi' 2>/dev/null");
    return ids.substr(0, ids.find('\n'));
}

// Keys go to the focused window; there is no window manager to give it focus.
inline void Keys(const std::string& window, const std::string& keys) {
    Sh("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key --clearmodifiers " +
       keys);
}

// Ends the program if a failed check left it running, so no orphan keeps
// the display or the test's output open.
struct Reaper {
    pid_t pid;
    ~Reaper() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A page with this title and heading.
inline std::string Page(const std::string& title) {
    return "<html><head><meta charset='utf-8'><title>" + title + "</title></head><body><h1>" +
           title + "</h1></body></html>";
}

// Writes the user folder's history.jso with these saved tabs (title, address)
// and an empty trash.
inline void WriteSavedTabs(const std::string& user,
                           const std::vector<std::pair<std::string, std::string>>& tabs) {
    Json list = Json::array();
    for (const auto& [title, url] : tabs)
        list.push_back({{"title", title}, {"url", url}});
    WriteFile(user + "/history.jso", DumpJsonAscii(Json{{"tabs", list}, {"trash", Json::array()}}));
}

// A local site of pages (path, title) that counts the times each is asked for.
struct CountingSite {
    std::map<std::string, std::atomic<int>> counts; // declared first: outlives the server
    LocalServer server;

    explicit CountingSite(const std::vector<std::pair<std::string, std::string>>& pages) {
        server.server().set_keep_alive_max_count(1);
        for (const auto& [path, title] : pages) {
            std::atomic<int>& n = counts[path];
            server.server().Get(
                path, [&n, page = Page(title)](const httplib::Request&, httplib::Response& r) {
                    ++n;
                    r.set_content(page, "text/html; charset=utf-8");
                });
        }
        server.Start();
    }
    int hits(const std::string& path) const { return counts.at(path); }
    std::string url(const std::string& path) const { return server.url(path); }
};

// The program started with StartZorvi's arguments, and its window ("" when
// none came in time); ended if a failed check leaves it running.
struct RunningZorvi {
    explicit RunningZorvi(const std::vector<std::string>& args = {}, std::string proxy = "")
        : pid(StartZorvi(args, std::move(proxy))), reaper{pid},
          window(pid > 0 ? WaitWindow(pid) : std::string()) {}
    pid_t pid;
    Reaper reaper;
    std::string window;
};

// The program on the user folder under $HOME with one saved tab, the page
// "/page" of a local site of its own.
struct OneSavedTab {
    CountingSite site{{{"/page", "Страница"}}};
    const std::string user = std::string(getenv("HOME")) + "/.config/Zorvi";
    std::unique_ptr<RunningZorvi> zorvi;

    std::string url() const { return site.url("/page"); }
    int hits() const { return site.hits("/page"); }
    // Saves the tab and starts the program; true once its window is up and
    // the page has been asked for.
    bool Start() {
        WriteSavedTabs(user, {{"p", url()}});
        zorvi = std::make_unique<RunningZorvi>();
        return !zorvi->window.empty() &&
               PumpUntil([&] { return hits() > 0; }, std::chrono::seconds(60));
    }
};

// Silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, 417 bytes each): a
// file TagLib takes as MP3.
inline std::string SilentMp3(int frames) {
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\x64';
    std::string out;
    for (int i = 0; i < frames; ++i)
        out += frame;
    return out;
}

// A PNG picture of one colour (0xRRGGBBAA).
inline std::string SolidPng(uint32_t rgba, int width, int height) {
    GdkPixbuf* pic = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pic, rgba);
    gchar* data = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pic, &data, &size, "png", nullptr, nullptr);
    std::string out(data, size);
    g_free(data);
    g_object_unref(pic);
    return out;
}

// Saves the whole screen as <ZRV_SHOTS or build/shots>/e2e_<name>.png, for a
// person to look at what the program showed at that point of a scenario.
inline void SaveScreen(const std::string& name) {
    static const bool ready = gdk_init_check(nullptr, nullptr);
    if (!ready) return;
    const char* env = std::getenv("ZRV_SHOTS");
    std::string dir = env && *env ? env : ZRV_SHOTS_DIR;
    g_mkdir_with_parents(dir.c_str(), 0755);
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pic = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                gdk_window_get_height(root));
    if (!pic) return;
    gdk_pixbuf_save(pic, (dir + "/e2e_" + name + ".png").c_str(), "png", nullptr, nullptr);
    g_object_unref(pic);
}

} // namespace zrv::test
