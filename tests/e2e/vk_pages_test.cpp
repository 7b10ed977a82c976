// VK pages through the whole program, with a local fake of VK behind the proxy: the page scripts
// on an audio page (buttons, size and bitrate, the chosen background), the background chooser,
// no scripts on a VK error page, and the phone user agent on requests to VK only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/json_file.h"
#include "e2e/program_harness.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;

namespace {

struct Hit {
    std::string host, path;
    std::map<std::string, std::string> params;
    std::string agent, range;
};

// A local site that records every request. As a proxy it gets absolute
// addresses ("http://vk.com/audio"); paths are recorded without the host.
class RecordingSite {
public:
    using Route = std::function<void(const httplib::Request&, httplib::Response&)>;

    void Page(const std::string& path, std::string html, int status = 200) {
        routes_[path] = [html, status](const httplib::Request&, httplib::Response& r) {
            r.status = status;
            r.set_content(html, "text/html; charset=utf-8");
        };
    }
    void File(const std::string& path, std::string bytes, const std::string& type) {
        routes_[path] = [bytes, type](const httplib::Request&, httplib::Response& r) {
            r.set_content(bytes, type.c_str()); // ranges are answered with 206 by the server
        };
    }
    void Start() {
        auto handler = [this](const httplib::Request& q, httplib::Response& r) {
            Hit hit;
            hit.path = q.path;
            if (hit.path.rfind("http://", 0) == 0 || hit.path.rfind("https://", 0) == 0) {
                size_t slash = hit.path.find('/', hit.path.find("//") + 2);
                hit.path = slash == std::string::npos ? "/" : hit.path.substr(slash);
            }
            for (const auto& [k, v] : q.params)
                hit.params[k] = v;
            hit.host = q.get_header_value("Host");
            hit.agent = q.get_header_value("User-Agent");
            hit.range = q.get_header_value("Range");
            {
                std::lock_guard<std::mutex> lock(mu_);
                hits_.push_back(hit);
            }
            auto it = routes_.find(hit.path);
            if (it != routes_.end())
                it->second(q, r);
            else
                r.status = 404;
        };
        server_.server().set_keep_alive_max_count(1);
        server_.server().Get(".*", handler);
        server_.Start();
    }
    std::string url(const std::string& path = "") const { return server_.url(path); }

    std::vector<Hit> All() {
        std::lock_guard<std::mutex> lock(mu_);
        return hits_;
    }
    std::vector<Hit> Hits(const std::string& path) {
        std::lock_guard<std::mutex> lock(mu_);
        std::vector<Hit> out;
        for (const auto& h : hits_)
            if (h.path == path) out.push_back(h);
        return out;
    }
    size_t Count(const std::string& path) { return Hits(path).size(); }
    // What the pages sent to /report, in order.
    std::vector<std::map<std::string, std::string>> Reports() {
        std::vector<std::map<std::string, std::string>> out;
        for (const auto& h : Hits("/report"))
            out.push_back(h.params);
        return out;
    }

private:
    test::LocalServer server_;
    std::map<std::string, Route> routes_;
    std::mutex mu_;
    std::vector<Hit> hits_;
};

// A VK audio row: the data-audio array in an attribute, with VK's escaped texts.
std::string Row(const std::string& id, const std::string& url, const std::string& title,
                const std::string& artist, int duration) {
    return "<div class='audio_row' data-full-id='" + id + "' data-audio='[1,1,&quot;" + url +
           "&quot;,&quot;" + title + "&quot;,&quot;" + artist + "&quot;," +
           std::to_string(duration) + "]'><div class='audio_row__inner'>" + artist + " — " + title +
           "</div></div>";
}

std::string VKPage(const std::string& body, const std::string& script) {
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>ВКонтакте</title>"
           "</head><body><h1>Аудиозаписи</h1>" +
           body +
           "<script>function report(q) { new Image().src = '/report?' + q + '&t=' + Date.now(); }"
           "function enc(v) { return encodeURIComponent(String(v)); }" +
           script + "</script></body></html>";
}

// A picture for the background, big and plain enough to see on the screen.
std::string Png(uint32_t rgba) {
    return test::SolidPng(rgba, 480, 320);
}

// An ID3v2.3 tag of `total` bytes (header and padding) in front of the audio.
std::string Id3(size_t total) {
    size_t size = total - 10;
    std::string h = "ID3\x03";
    h += std::string(2, '\0');
    for (int shift : {21, 14, 7, 0})
        h += char((size >> shift) & 0x7F);
    return h + std::string(size, '\0');
}

void WriteUserFiles(const test::TempHome& home, const std::string& settings,
                    const std::vector<std::string>& tabs) {
    const std::string user = home.path() + "/.config/Zorvi";
    Json list = Json::array();
    for (const auto& t : tabs)
        list.push_back({{"title", "tab"}, {"url", t}});
    test::WriteFile(user + "/settings.jso", settings);
    test::WriteFile(user + "/history.jso",
                    DumpJsonAscii(Json{{"tabs", list}, {"trash", Json::array()}}));
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    ASSERT_EQ(test::WaitExit(pid, 60s), 0);
}

const char* const kPhone = "iPhone";

} // namespace

TEST(VKPages, AudioPageGetsButtonsSizesAndTheChosenBackground) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    // The files, reached directly: one.mp3 carries a 4 KiB tag and plays 10 s,
    // two.mp3 has no tag and plays 26 s; both hold 128 kbit/s audio.
    RecordingSite files;
    files.File("/one.mp3", Id3(4096) + test::SilentMp3(384), "audio/mpeg");
    files.File("/two.mp3", test::SilentMp3(1000), "audio/mpeg");
    files.File("/bg.png", Png(0x2a5885ff), "image/png");
    files.Start();

    // The page waits for the scripts' buttons and sizes, tells what it sees,
    // and presses the first download button (once, the page loads twice).
    RecordingSite vk;
    vk.Page(
        "/audio",
        VKPage(Row("1_1", files.url("/one.mp3"), "Rock &amp;amp; Roll", "Кино", 10) +
                   Row("1_2", files.url("/two.mp3"), "Штиль", "Ария", 26),
               "var started = Date.now();"
               "function look() {"
               "  var buttons = document.querySelectorAll('.zrv-btn-dl');"
               "  var infos = Array.prototype.map.call(document.querySelectorAll('.zrv-info'),"
               "    function (l) { return l.textContent; });"
               "  var ready = buttons.length === 2 && infos.length === 2 &&"
               "    infos.every(Boolean);"
               "  if (!ready && Date.now() - started < 30000) { setTimeout(look, 200); return; }"
               "  report('buttons=' + buttons.length + '&infos=' + enc(infos.join('|')) +"
               "    '&marker=' + enc(document.documentElement.getAttribute('data-zorvi')) +"
               "    '&bg=' + enc(getComputedStyle(document.body).backgroundImage));"
               "  if (buttons.length && !localStorage.getItem('clicked')) {"
               "    localStorage.setItem('clicked', '1'); buttons[0].click(); } }"
               "window.addEventListener('load', function () { setTimeout(look, 100); });"));
    vk.Start();
    WriteUserFiles(home,
                   R"({"RPanel":{"Hidden":1},"VKBackground":")" + files.url("/bg.png") + R"("})",
                   {"http://vk.com/audio"});

    pid_t pid = test::StartZorvi({}, vk.url());
    ASSERT_GT(pid, 0);
    bool reported = test::PumpUntil([&] { return !vk.Reports().empty(); }, 90s);
    std::this_thread::sleep_for(1s);
    test::SaveScreen("vk_audio_page");
    const std::string target = home.path() + "/Downloads/Кино - Rock & Roll.mp3";
    bool arrived =
        test::PumpUntil([&] { return test::ReadFile(target).rfind("ID3", 0) == 0; }, 60s);
    Stop(pid);
    ASSERT_TRUE(reported) << "the VK page never reported; page loads: " << vk.Count("/audio");

    auto report = vk.Reports().back();
    EXPECT_EQ(report["marker"], "1");
    EXPECT_EQ(report["buttons"], "2");
    // 160 128 audio bytes in 10 s beside a 4 096-byte tag; 417 000 bytes in 26 s.
    EXPECT_EQ(report["infos"], "160 КБ · 128 кбит/с|407 КБ · 128 кбит/с");
    // The VK style with the chosen picture is on the page.
    EXPECT_NE(report["bg"].find(files.url("/bg.png")), std::string::npos) << report["bg"];
    EXPECT_GE(files.Count("/bg.png"), 1u);
    // Entering VK re-creates the view once, styled; the first view rarely gets as far as
    // asking for the page. Nothing reloads it after that.
    EXPECT_LE(vk.Count("/audio"), 2u);

    // Size and bitrate come from plain GETs, the download from ranges.
    auto plain = [](const std::vector<Hit>& hits) {
        size_t n = 0;
        for (const auto& h : hits)
            n += h.range.empty();
        return n;
    };
    EXPECT_GE(plain(files.Hits("/one.mp3")), 1u);
    EXPECT_GE(plain(files.Hits("/two.mp3")), 1u);
    EXPECT_GT(files.Count("/one.mp3"), plain(files.Hits("/one.mp3")));
    EXPECT_EQ(files.Count("/two.mp3"), plain(files.Hits("/two.mp3")));
    // The download took the row's track: decoded title, artist and title in their places.
    EXPECT_TRUE(arrived) << "no tagged file at " << target;
    // Mobile mode is off: VK gets the engine's own user agent.
    for (const auto& h : vk.Hits("/audio"))
        EXPECT_EQ(h.agent.find(kPhone), std::string::npos) << h.agent;
}

TEST(VKPages, BackgroundChooserSetsThePictureAndTakesItAway) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    RecordingSite files;
    files.File("/chosen bg.png", Png(0x4bb34bff), "image/png");
    files.Start();

    // Each load reports the page's background and takes the next step in the
    // chooser: choose a picture, then take it away.
    RecordingSite vk;
    vk.Page(
        "/feed",
        VKPage("<p>Новости</p>",
               "function run() {"
               "  var host = document.querySelector('.zrv-bg-host');"
               "  if (!host || !host.shadowRoot) { setTimeout(run, 200); return; }"
               "  var root = host.shadowRoot, step = Number(localStorage.getItem('step') || 0);"
               "  report('step=' + step + '&bg=' + "
               "    enc(getComputedStyle(document.body).backgroundImage));"
               "  localStorage.setItem('step', step + 1);"
               "  if (step === 0) {"
               "    root.querySelector('.toggle').click();"
               "    root.querySelector('input').value = '" +
                   files.url("/chosen bg.png") +
                   "';"
                   "    setTimeout(function () { root.querySelector('.apply').click(); }, 1500);"
                   "  } else if (step === 1) {"
                   "    setTimeout(function () { root.querySelector('.reset').click(); }, 1500);"
                   "  } }"
                   "window.addEventListener('load', function () { setTimeout(run, 100); });"));
    vk.Start();
    WriteUserFiles(home, "{}", {"http://vk.com/feed"});

    pid_t pid = test::StartZorvi({}, vk.url());
    ASSERT_GT(pid, 0);
    bool open = test::PumpUntil([&] { return vk.Reports().size() >= 1; }, 90s);
    std::this_thread::sleep_for(1s);
    test::SaveScreen("vk_background_chooser_open");
    bool chosen = test::PumpUntil([&] { return vk.Reports().size() >= 2; }, 60s);
    std::this_thread::sleep_for(1s); // the re-created view draws the page
    test::SaveScreen("vk_background_chosen");
    bool reset = test::PumpUntil([&] { return vk.Reports().size() >= 3; }, 60s);
    Stop(pid);
    ASSERT_TRUE(open && chosen && reset) << vk.Reports().size() << " reports";

    auto reports = vk.Reports();
    EXPECT_EQ(reports[0]["step"], "0");
    EXPECT_EQ(reports[0]["bg"], "none");
    EXPECT_EQ(reports[1]["step"], "1");
    EXPECT_NE(reports[1]["bg"].find(files.url("/chosen%20bg.png")), std::string::npos)
        << reports[1]["bg"];
    EXPECT_GE(files.Count("/chosen bg.png") + files.Count("/chosen%20bg.png"), 1u);
    EXPECT_EQ(reports[2]["step"], "2");
    EXPECT_EQ(reports[2]["bg"], "none");
    auto settings = ReadJsonFile(home.path() + "/.config/Zorvi/settings.jso");
    ASSERT_EQ(settings.status, JsonLoad::Ok);
    EXPECT_EQ(settings.value["VKBackground"], "");
}

TEST(VKPages, ErrorPageOnVKGetsNoScripts) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    RecordingSite vk;
    const std::string probe =
        VKPage(Row("1_1", "http://127.0.0.1:9/a.mp3", "Песня", "Певец", 100),
               "window.addEventListener('load', function () { setTimeout(function () {"
               "  report('page=' + enc(location.pathname) +"
               "    '&marker=' + enc(document.documentElement.getAttribute('data-zorvi')) +"
               "    '&controls=' + document.querySelectorAll('.zrv-tools, .zrv-bg-host').length);"
               "}, 4000); });");
    vk.Page("/missing", probe, 404);
    vk.Page("/found", probe);
    vk.Start();
    WriteUserFiles(home, "{}", {"http://vk.com/found", "http://vk.com/missing"});

    pid_t pid = test::StartZorvi({}, vk.url());
    ASSERT_GT(pid, 0);
    auto reportsOf = [&](const std::string& page) {
        std::vector<std::map<std::string, std::string>> out;
        for (auto& r : vk.Reports())
            if (r["page"] == page) out.push_back(r);
        return out;
    };
    bool both = test::PumpUntil(
        [&] { return !reportsOf("/missing").empty() && !reportsOf("/found").empty(); }, 90s);
    test::SaveScreen("vk_error_page");
    Stop(pid);
    ASSERT_TRUE(both) << vk.Reports().size() << " reports";
    for (auto& r : reportsOf("/missing")) {
        EXPECT_EQ(r["marker"], "null");
        EXPECT_EQ(r["controls"], "0");
    }
    auto found = reportsOf("/found").back();
    EXPECT_EQ(found["marker"], "1");
    EXPECT_EQ(found["controls"], "2"); // the row's tool strip and the background control
}

TEST(VKPages, MobileModeSendsThePhoneUserAgentToVKOnly) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    RecordingSite other;
    other.Page("/plain", "<html><body><p>Другой сайт</p></body></html>");
    other.File("/px.png", Png(0xe64646ff), "image/png");
    other.Start();
    RecordingSite vk;
    vk.Page("/ua",
            VKPage("<img src='/px.png' width=60><img src='" + other.url("/px.png") + "' width=60>",
                   "window.addEventListener('load', function () { report('widths=' +"
                   "  Array.prototype.map.call(document.images, function (i) {"
                   "    return i.naturalWidth; }).join()); });"));
    vk.File("/px.png", Png(0x5181b8ff), "image/png");
    vk.Start();
    WriteUserFiles(home, R"({"Mobile":1})", {other.url("/plain"), "http://vk.com/ua"});

    pid_t pid = test::StartZorvi({}, vk.url());
    ASSERT_GT(pid, 0);
    bool loaded =
        test::PumpUntil([&] { return !vk.Reports().empty() && other.Count("/plain") > 0; }, 90s);
    std::this_thread::sleep_for(1s);
    test::SaveScreen("vk_mobile_mode");
    Stop(pid);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(vk.Reports().back()["widths"], "480,480"); // both pictures came

    // The VK page and its picture from VK: the phone; the other site, also
    // when the VK page asks for its picture: the engine's own agent.
    for (const std::string path : {"/ua", "/px.png"})
        for (const auto& h : vk.Hits(path))
            EXPECT_NE(h.agent.find(kPhone), std::string::npos) << path << ": " << h.agent;
    for (const std::string path : {"/plain", "/px.png"})
        for (const auto& h : other.Hits(path)) {
            EXPECT_FALSE(h.agent.empty()) << path;
            EXPECT_EQ(h.agent.find(kPhone), std::string::npos) << path << ": " << h.agent;
        }
}

TEST(VKPages, TrackStartedOnTheVKPageBringsItsArtistIntoTheMusicSearch) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    // The same fake answers for VK and, behind the proxy too, for the music catalogue.
    RecordingSite sites;
    sites.Page(
        "/music",
        VKPage(Row("1_1", "http://127.0.0.1:9/a.mp3", "Группа крови", "Кино &amp;amp; Цой", 285),
               "function play() {"
               "  if (!document.querySelector('.zrv-btn-dl')) { setTimeout(play, 200); return; }"
               "  setTimeout(function () {"
               "    document.querySelector('.audio_row').classList.add('audio_row_playing');"
               "    report('playing=1'); }, 500); }"
               "window.addEventListener('load', function () { setTimeout(play, 100); });"));
    sites.Start();
    WriteUserFiles(home, "{}", {"http://vk.com/music"});

    pid_t pid = test::StartZorvi({}, sites.url());
    ASSERT_GT(pid, 0);
    auto artistPages = [&] {
        std::vector<Hit> out;
        for (const auto& h : sites.All())
            if (h.host == "www.lastfm.ru" && h.path.rfind("/music/", 0) == 0) out.push_back(h);
        return out;
    };
    bool asked = test::PumpUntil([&] { return !artistPages().empty(); }, 90s);
    std::this_thread::sleep_for(2s);
    test::SaveScreen("vk_now_playing");
    Stop(pid);
    ASSERT_TRUE(asked) << "the catalogue was never asked; page reports: " << sites.Reports().size();
    // The artist as the page shows it, entities decoded, written into the address.
    const std::string path = artistPages().front().path;
    EXPECT_TRUE(path == "/music/Кино & Цой/+wiki" ||
                path == "/music/%D0%9A%D0%B8%D0%BD%D0%BE%20%26%20%D0%A6%D0%BE%D0%B9/+wiki")
        << path;
    EXPECT_EQ(artistPages().size(), 1u); // one report for the one track
}
