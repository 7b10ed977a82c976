// VK lookups without a VK login, through the whole program: a playlist entry whose address has
// gone makes the player ask VK for a fresh one; VK says nobody is signed in, and the program opens
// the VK start page in a new tab so the user can sign in.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/json_file.h"
#include "e2e/program_harness.h"
#include "e2e/ui_driver.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The program's proxy: notes every tunnel request ("CONNECT host:port", which is how https goes
// through a proxy) with its time and leaves it unanswered; every plain request goes byte for byte
// to the fake site and its answer comes back the same way.
class FrontProxy {
public:
    struct Tunnel {
        std::string target;
        Clock::time_point at;
    };

    explicit FrontProxy(int sitePort) : sitePort_(sitePort) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(0);
        socklen_t len = sizeof a;
        if (bind(listen_, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(listen_, 32) == 0 &&
            getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        accepter_ = std::thread([this] { Accept(); });
    }
    ~FrontProxy() {
        stop_ = true;
        accepter_.join();
        for (auto& t : links_)
            t.join();
        close(listen_);
    }
    FrontProxy(const FrontProxy&) = delete;
    FrontProxy& operator=(const FrontProxy&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Tunnel> Tunnels() {
        std::lock_guard<std::mutex> g(m_);
        return tunnels_;
    }
    std::string Log() {
        std::string out;
        for (const auto& t : Tunnels())
            out += "CONNECT " + t.target + "\n";
        return out;
    }

private:
    int sitePort_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread accepter_;
    std::vector<std::thread> links_; // touched by the accepting thread only, until it ends
    std::mutex m_;
    std::vector<Tunnel> tunnels_;

    static sockaddr_in Loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    // Waits (in short slices, so the proxy can stop) until `fd` has something to read.
    bool Readable(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            const int r = poll(&p, 1, 100);
            if (r < 0) return false;
            if (r > 0) return true;
        }
        return false;
    }

    void Accept() {
        while (Readable(listen_)) {
            const int c = accept(listen_, nullptr, nullptr);
            if (c >= 0) links_.emplace_back([this, c] { Serve(c); });
        }
    }

    void Serve(int client) {
        std::string head;
        char buf[16384];
        while (head.find("\r\n\r\n") == std::string::npos && Readable(client)) {
            const ssize_t n = recv(client, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, size_t(n));
        }
        if (head.rfind("CONNECT ", 0) == 0) {
            {
                std::lock_guard<std::mutex> g(m_);
                tunnels_.push_back({head.substr(8, head.find(' ', 8) - 8), Clock::now()});
            }
            // Held unanswered, like a slow site: the tab stays on its address while it loads.
            while (Readable(client) && recv(client, buf, sizeof buf, 0) > 0) {
            }
        } else if (!head.empty()) {
            const int site = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = Loopback(sitePort_);
            if (connect(site, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                SendAll(site, head.data(), head.size()))
                Relay(client, site, buf, sizeof buf);
            close(site);
        }
        close(client);
    }

    // Copies both ways until either side closes.
    void Relay(int a, int b, char* buf, size_t size) {
        pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        while (!stop_) {
            const int r = poll(p, 2, 100);
            if (r < 0) return;
            for (int i = 0; i < 2 && r > 0; ++i) {
                if (!p[i].revents) continue;
                const ssize_t n = recv(p[i].fd, buf, size, 0);
                if (n <= 0 || !SendAll(p[1 - i].fd, buf, size_t(n))) return;
            }
        }
    }
};

// The fake VK behind the proxy: it knows nobody (the id request answers -1), and its pages are
// plain. Each request is logged with the time its answer was made.
class FakeVk {
public:
    struct Hit {
        std::string method, host, path;
        Clock::time_point at;
    };

    FakeVk() {
        auto& s = server.server();
        // One request per connection, so every connection the proxy sees starts with a request.
        s.set_keep_alive_max_count(1);
        s.Get(".*", [this](const httplib::Request& rq, httplib::Response& rs) { Serve(rq, rs); });
        s.Post(".*", [this](const httplib::Request& rq, httplib::Response& rs) { Serve(rq, rs); });
        server.Start();
    }
    std::vector<Hit> Find(const std::string& method, const std::string& path) {
        std::lock_guard<std::mutex> g(m_);
        std::vector<Hit> out;
        for (const auto& h : hits_)
            if (h.host == "vk.com" && h.method == method && h.path == path) out.push_back(h);
        return out;
    }
    std::string Log() {
        std::lock_guard<std::mutex> g(m_);
        std::string out;
        for (const auto& h : hits_)
            out += h.method + " " + h.host + h.path + "\n";
        return out;
    }

    test::LocalServer server;

private:
    std::mutex m_;
    std::vector<Hit> hits_;

    void Serve(const httplib::Request& rq, httplib::Response& rs) {
        Hit h{rq.method, rq.get_header_value("Host"), rq.path, {}};
        if (auto colon = h.host.find(':'); colon != std::string::npos) h.host.erase(colon);
        if (h.path.rfind("http://", 0) == 0) {
            const auto slash = h.path.find('/', 7);
            h.path = slash == std::string::npos ? "/" : h.path.substr(slash);
        }
        if (h.host != "vk.com")
            rs.status = 404;
        else if (h.path == "/feed2.php")
            rs.set_content(R"({"user":{"id":-1}})", "application/json");
        else
            rs.set_content("<html><head><meta charset='utf-8'><title>Новости</title></head>"
                           "<body><h1>Новости</h1></body></html>",
                           "text/html; charset=utf-8");
        h.at = Clock::now();
        std::lock_guard<std::mutex> g(m_);
        hits_.push_back(h);
    }
};

} // namespace

TEST(NeedAuth, VkNotKnowingTheUserOpensTheVkStartPageInANewTab) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::UiDriver ui;
    ASSERT_TRUE(ui.Ready()) << "no session bus for the accessibility layer";
    test::TempHome home;
    FakeVk vk;
    FrontProxy proxy(vk.server.port());

    // One VK tab, the panel open, and a playlist entry whose file address no longer answers.
    const std::string user = home.path() + "/.config/Zorvi";
    const std::string gone = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/gone.mp3";
    test::WriteFile(user + "/settings.jso", R"({"RPanel":{"Hidden":0,"Width":420}})");
    test::WriteFile(user + "/history.jso",
                    R"({"tabs":[{"title":"vk","url":"http://vk.com/feed"}],"trash":[]})");
    test::WriteFile(user + "/playlist.jso",
                    R"({"playlist":[{"Artist":"Кино","Title":"Кукушка","ID":"55_3",)"
                    R"("Duration":397,"URL":")" +
                        gone + "\"}]}");
    pid_t pid = test::StartZorvi({}, proxy.url());
    ASSERT_GT(pid, 0);
    test::ZorviStopper stop{pid};
    ASSERT_TRUE(ui.Attach(pid)) << "the program never appeared on the accessibility bus";
    ASSERT_TRUE(test::PumpUntil([&] { return !vk.Find("GET", "/feed").empty(); }, 40s))
        << "the VK tab was never loaded through the proxy:\n"
        << vk.Log();

    // Playing the entry: its file fails, so VK is asked who is signed in.
    auto row = ui.Wait({ATSPI_ROLE_TABLE_CELL, "Кино - Кукушка"}, 20s);
    ASSERT_TRUE(row) << ui.Describe();
    EXPECT_TRUE(vk.Find("GET", "/feed2.php").empty()) << "VK asked before anything was played";
    if (!ui.Act(row, "activate")) {
        auto [x, y, w, h] = test::UiDriver::Extents(row);
        std::system(("xdotool mousemove " + std::to_string(x + w / 2) + " " +
                     std::to_string(y + h / 2) + " click --repeat 2 --delay 80 1")
                        .c_str());
    }
    ASSERT_TRUE(test::PumpUntil([&] { return !vk.Find("GET", "/feed2.php").empty(); }, 20s))
        << "the failed entry was never looked up in VK:\n"
        << vk.Log();
    const auto answered = vk.Find("GET", "/feed2.php").front().at;

    // The answer "nobody" opens https://vk.com/ in a tab: the proxy sees the tunnel to VK.
    auto vkTunnel = [&] {
        for (const auto& t : proxy.Tunnels())
            if (t.target == "vk.com:443") return true;
        return false;
    };
    const bool opened = test::PumpUntil(vkTunnel, 15s);
    std::string address;
    test::PumpUntil(
        [&] {
            for (const auto& w : ui.FindAll({ATSPI_ROLE_TEXT, "", true}))
                if (test::UiDriver::Text(w) == "https://vk.com/") address = "https://vk.com/";
            return !address.empty();
        },
        10s);
    std::this_thread::sleep_for(1s);
    test::SaveScreen("need_auth_vk_start_tab");
    ASSERT_TRUE(opened) << "no tunnel to vk.com:443; the proxy saw:\n"
                        << proxy.Log() << vk.Log();
    for (const auto& t : proxy.Tunnels())
        EXPECT_TRUE(t.target != "vk.com:443" || t.at >= answered)
            << "VK's start page was opened before VK's answer";
    EXPECT_EQ(address, "https://vk.com/") << ui.Describe();
    // The lookup ended with the answer: no audio search went out, and the failed entry was asked
    // about once.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(vk.Find("POST", "/audio").empty()) << vk.Log();
    EXPECT_EQ(vk.Find("GET", "/feed2.php").size(), 1u) << vk.Log();

    kill(pid, SIGTERM);
    EXPECT_EQ(test::WaitExit(pid, 60s), 0);
    stop.pid = -1;
    // The new tab is remembered beside the old one.
    auto history = ReadJsonFile(user + "/history.jso");
    ASSERT_EQ(history.status, JsonLoad::Ok);
    std::vector<std::string> urls;
    for (const auto& tab : history.value["tabs"])
        urls.push_back(tab.value("url", ""));
    EXPECT_EQ(urls, (std::vector<std::string>{"http://vk.com/feed", "https://vk.com/"}))
        << history.value.dump();
}
