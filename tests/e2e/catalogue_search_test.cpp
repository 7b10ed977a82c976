// The music catalogue search through the whole program: typing an artist, choosing the suggestion,
// the biography, the albums and a track list, playing a track found in VK audio and downloading a
// whole album into the download folder, against one local fake of the catalogue, its picture
// server and VK.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "e2e/program_harness.h"
#include "e2e/ui_driver.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Every host name here is served by the one local server that the program reaches as a proxy.
const char* const kRuHost = "www.lastfm.ru";
const char* const kMainHost = "www.last.fm";
const char* const kImageHost = "userserve-ak.last.fm";
const char* const kVkHost = "vk.com";
// The login cookie that VK pages set and that later VK requests must carry.
const char* const kVkCookie = "remixsid=e2e-login-7f3a";

// The album as the catalogue lists it, and what VK audio holds of it: the second track is not
// in VK.
struct AlbumTrack {
    const char* title;
    const char* duration; // as the album page writes it
    // Must equal duration in seconds: 4:45 gives 285.
    int seconds;
    // Decides whether SearchAnswer returns a row for the track.
    bool inVk;
};
// The second track, missing from VK, drives the download-list check at the end.
const AlbumTrack kTracks[] = {
    {"Группа крови", "4:45", 285, true},
    {"Закрой за мной дверь, я ухожу", "4:16", 256, false},
    {"Кукушка", "6:37", 397, true},
};

// Returns an empty string when g_convert fails. The byte count n keeps any embedded NULs.
std::string Convert(const std::string& text, const char* to, const char* from) {
    gsize n = 0;
    gchar* c = g_convert(text.data(), gssize(text.size()), to, from, nullptr, &n, nullptr);
    std::string out = c ? std::string(c, n) : std::string();
    g_free(c);
    return out;
}

// Two artist entries and one album entry, which has the album key. The test expects both artist
// names as suggestions.
std::string AutocompleteAnswer() {
    return R"({"response":{"numFound":3,"docs":[)"
           R"({"id":"101","image":"kino.png","artist":"Кино"},)"
           R"({"id":"102","image":"kino2.png","artist":"Кино и немцы"},)"
           R"({"id":"103","image":"a.png","artist":"Кино","album":"Группа крови"}]}})";
}

// The script block supplies the artist name and a 126s picture URL. The biography has a line break
// inside the text and a <br />. The test expects the break folded into a space and the <br />
// turned into a newline.
std::string WikiPage() {
    return "<html><head><script>\n"
           "LFM.set(\"ParentResource\", {\"type\":\"artist\",\"name\":\"Кино\","
           "\"image\":{\"largesquare\":\"http://userserve-ak.last.fm/serve/126s/kino.png\"}});\n"
           "</script></head><body>\n<div id=\"wiki\">\n  <p>Кино — советская\n"
           "  рок-группа.<br />Основана в 1981 году в Ленинграде.</p>\n"
           "</div><!-- #wiki -->\n</body></html>";
}

// Two albums: the first has extra classes and a full datetime, the second only album-list-item and
// a bare year. The nav block imitates pagination.
std::string AlbumListPage() {
    return "<html><body><ul class=\"album-list\">\n"
           "<li class=\"album-grid-item album-list-item js-link-block\">\n"
           "  <meta content=\"http://userserve-ak.last.fm/serve/300x300/blood.png\" "
           "itemprop=\"image\" />\n  <h3>Группа крови</h3>\n"
           "  <time datetime=\"1988-01-05\">5 Jan 1988</time>\n"
           "  <a href=\"/music/%D0%9A%D0%B8%D0%BD%D0%BE/Blood\"  class=\"link-reference\">x</a>\n"
           "</li>\n<li class=\"album-list-item\">\n"
           "  <meta content=\"http://userserve-ak.last.fm/serve/300x300/sun.png\" "
           "itemprop=\"image\" />\n  <h3>Звезда по имени Солнце</h3>\n"
           "  <time datetime=\"1989\">1989</time>\n"
           "  <a href=\"/music/%D0%9A%D0%B8%D0%BD%D0%BE/Sun\"  class=\"link-reference\">x</a>\n"
           "</li></ul>\n<nav><span class=\"btn btn--small whittle-pagination-selected\">1</span>\n"
           "<span>…</span><a href=\"/music/Kino/+albums?order=date&amp;page=1\">1</a></nav>\n"
           "</body></html>";
}

// One table row per kTracks entry, with the title in the itemprop name span and the duration text
// as the album page writes it.
std::string AlbumPage() {
    std::string rows;
    for (const auto& t : kTracks)
        rows += std::string("<tr class=\"track-row\">\n  <td class=\"subjectCell\">"
                            "<a href=\"/music/Kino\" >Кино</a> - <a href=\"/music/Kino/_/x\">"
                            "<span itemprop=\"name\">") +
                t.title + "</span></a></td>\n  <td class=\"durationCell\">\n      " + t.duration +
                "</td>\n</tr>\n";
    return "<table class=\"tracklist\">\n" + rows + "</table>";
}

// One VK audio row of a search answer, as the audio search lists it.
std::string VkAudioRow(int n, const std::string& title, int seconds, const std::string& url) {
    // The row id is "55_" plus the track's 1-based position. The hidden value carries
    // "url,seconds", while the visible duration reads 0:00.
    const std::string id = "55_" + std::to_string(n);
    return "<div class=\"audio  fl_l\" id=\"audio" + id + "\">\n  <a name=\"" + id +
           "\"></a>\n  <input type=\"hidden\" id=\"audio_info" + id + "\" value=\"" + url + "," +
           std::to_string(seconds) +
           "\" />\n  <b><a href=\"/search?c[q]=Kino\" onclick=\"Audio.search(this, event); "
           "return false\">Кино</a></b> &ndash; <span class=\"title\">" +
           title +
           "</span><span class=\"user\"></span>\n<div class=\"duration fl_r\">0:00</div>\n"
           "</div>\n";
}

// The ID3v2 text frames of a file ("TIT2" -> text), empty when it has no ID3v2 tag in front.
std::map<std::string, std::string> Id3Texts(const std::string& bytes) {
    std::map<std::string, std::string> out;
    // A file without the ID3 marker, or shorter than the 10-byte header, yields no frames.
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0) return out;
    auto u = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The tag size is a syncsafe integer: four bytes of 7 bits each, plus the 10-byte header.
    // Bytes 00 00 02 01 give (2<<7)|1 = 257, so the frames end at 267.
    const size_t end = 10 + ((u(6) << 21) | (u(7) << 14) | (u(8) << 7) | u(9));
    const bool v4 = u(3) == 4;
    // Stops at padding, a zero byte, or when a 10-byte frame header would pass the tag's end.
    for (size_t p = 10; p + 10 <= std::min(end, bytes.size()) && bytes[p] != '\0';) {
        const std::string id = bytes.substr(p, 4);
        // Version 2.4 frame sizes are syncsafe too; earlier versions use a plain 32-bit big-endian
        // size.
        size_t len =
            v4 ? ((u(p + 4) << 21) | (u(p + 5) << 14) | (u(p + 6) << 7) | u(p + 7))
               : ((size_t(u(p + 4)) << 24) | (u(p + 5) << 16) | (u(p + 6) << 8) | u(p + 7));
        if (p + 10 + len > bytes.size()) break;
        // Skips the encoding byte, so the text is len - 1 bytes.
        std::string data = bytes.substr(p + 11, len ? len - 1 : 0);
        if (id[0] == 'T' && len > 0) {
            // Encoding 0 is Latin-1, 1 is UTF-16 with a byte order mark, 2 is UTF-16BE, and 3
            // (UTF-8) is kept as is.
            const int enc = u(p + 10);
            std::string text = enc == 1   ? Convert(data, "UTF-8", "UTF-16")
                               : enc == 2 ? Convert(data, "UTF-8", "UTF-16BE")
                               : enc == 0 ? Convert(data, "UTF-8", "ISO-8859-1")
                                          : data;
            // Trailing NULs, the string terminators, are trimmed.
            while (!text.empty() && text.back() == '\0')
                text.pop_back();
            out[id] = text;
        }
        p += 10 + len;
    }
    return out;
}

// The fake outside world: the catalogue's two sites and picture server, VK, and the audio files
// VK's answers point at (on the loopback address itself). Every request is logged with its time.
class FakeWorld {
public:
    struct Hit {
        std::string host, method, path, query, cookie, body;
        std::string raw; // the path as sent, still percent-encoded
        // Filled from the request's q parameter, which the VK search sends.
        std::string q;   // the search text of a form
        // The arrival time, which the debounce and spacing checks use.
        Clock::time_point at;
    };

    // Every GET and POST on any path goes through Serve. The silent MP3 is what every /vk/ file
    // request returns.
    FakeWorld() : mp3_(test::SilentMp3(300)) {
        auto& s = server.server();
        s.Get(".*", [this](const httplib::Request& rq, httplib::Response& rs) { Serve(rq, rs); });
        s.Post(".*", [this](const httplib::Request& rq, httplib::Response& rs) { Serve(rq, rs); });
        server.Start();
    }

    // Copies the log under the lock, since server threads append to it concurrently.
    std::vector<Hit> Hits() {
        std::lock_guard<std::mutex> g(m_);
        return hits_;
    }
    // The host and method must match exactly; pathPart is a substring of the decoded path.
    std::vector<Hit> Find(const std::string& host, const std::string& pathPart,
                          const std::string& method = "GET") {
        std::vector<Hit> out;
        for (auto& h : Hits())
            if (h.host == host && h.method == method && h.path.find(pathPart) != std::string::npos)
                out.push_back(h);
        return out;
    }
    size_t Count(const std::string& host, const std::string& pathPart,
                 const std::string& method = "GET") {
        return Find(host, pathPart, method).size();
    }
    std::string Log() {
        std::string out;
        for (auto& h : Hits())
            out += h.method + " " + h.host + h.path + (h.query.empty() ? "" : "?" + h.query) + "\n";
        return out;
    }
    // Requests for an audio file, whichever way they came.
    size_t Files(const std::string& path) {
        size_t n = 0;
        for (auto& h : Hits())
            n += h.path == path;
        return n;
    }
    std::string Mp3Url(int n) { return server.url("/vk/" + std::to_string(n) + ".mp3"); }
    const std::string& Mp3() const { return mp3_; }

    test::LocalServer server;

private:
    std::mutex m_;
    std::vector<Hit> hits_;
    std::string mp3_;

    void Serve(const httplib::Request& rq, httplib::Response& rs) {
        Hit h;
        h.host = rq.get_header_value("Host");
        if (auto colon = h.host.find(':'); colon != std::string::npos && h.host[0] != '1')
            h.host.erase(colon);
        // Through the proxy the target is the absolute address.
        h.path = rq.path;
        if (h.path.rfind("http://", 0) == 0) {
            auto slash = h.path.find('/', 7);
            h.path = slash == std::string::npos ? "/" : h.path.substr(slash);
        }
        auto q = rq.target.find('?');
        h.query = q == std::string::npos ? "" : rq.target.substr(q + 1);
        // raw is cut from the target before the query and keeps its percent-encoding, unlike the
        // decoded path.
        h.raw = rq.target.substr(0, q);
        if (h.raw.rfind("http://", 0) == 0)
            h.raw.erase(0, std::min(h.raw.find('/', 7), h.raw.size()));
        h.method = rq.method;
        h.cookie = rq.get_header_value("Cookie");
        h.body = rq.body;
        h.q = rq.get_param_value("q");
        h.at = Clock::now();
        {
            std::lock_guard<std::mutex> g(m_);
            hits_.push_back(h);
        }
        const std::string& p = h.path;
        const char* html = "text/html; charset=utf-8";
        if (h.host == kRuHost && p == "/search/autocomplete") {
            rs.set_content(AutocompleteAnswer(), "application/json; charset=utf-8");
        } else if (h.host == kImageHost && p.rfind("/serve/", 0) == 0) {
            // Thumbnails and artist pictures bluish, covers reddish.
            const bool big = p.find("/500/") != std::string::npos;
            // The same colours are checked on screen later, written without the last byte.
            const bool cover =
                p.find("blood") != std::string::npos || p.find("sun") != std::string::npos;
            rs.set_content(
                test::SolidPng(cover ? 0xc03030ff : 0x3070c0ff, big ? 64 : 34, big ? 64 : 34),
                "image/png");
        } else if ((h.host == kRuHost || h.host == kMainHost) &&
                   p.find("/+wiki") != std::string::npos) {
            rs.set_content(WikiPage(), html);
        } else if (h.host == kRuHost && p.find("/+albums") != std::string::npos) {
            rs.set_content(AlbumListPage(), html);
        } else if (h.host == kMainHost && p == "/music/Кино/Группа крови") {
            rs.set_content(AlbumPage(), html);
        } else if (h.host == kVkHost && h.method == "GET" && p == "/feed2.php") {
            // VK knows the user only by the login cookie its own page set.
            const bool known = h.cookie.find(kVkCookie) != std::string::npos;
            // The user id 4242 comes back only with the login cookie; the later search must send
            // it.
            rs.set_content(known ? R"({"user":{"id":4242,"name":"Тест"}})"
                                 : R"({"user":{"id":-1}})",
                           "application/json");
        } else if (h.host == kVkHost && h.method == "POST" && p == "/audio") {
            // The answer is re-encoded to Windows-1251 and labelled so, which means the program
            // has to honour the declared charset.
            rs.set_content(Convert(SearchAnswer(rq.get_param_value("q")), "WINDOWS-1251", "UTF-8"),
                           "text/html; charset=windows-1251");
        } else if (h.host == kVkHost) {
            // Any other VK page sets the login cookie, which is how the tab restored from history
            // gives the program its login.
            rs.set_header("Set-Cookie", std::string(kVkCookie) + "; Domain=.vk.com; Path=/");
            rs.set_content("<html><head><meta charset='utf-8'><title>Музыка</title></head>"
                           "<body><h1>Моя музыка</h1></body></html>",
                           html);
        } else if (p == "/zorvi_lastversion.php") { // no newer version: no update bar
            rs.set_content(R"({"version":[2,1,0],"updateurl":"","description":""})",
                           "application/json");
        } else if (p.rfind("/vk/", 0) == 0) {
            rs.set_content(mp3_, "audio/mpeg");
        } else {
            rs.status = 404;
        }
    }

    // Every track of the album that VK holds, for a search "artist - title".
    std::string SearchAnswer(const std::string& q) {
        // n is the 1-based position in kTracks, so track 1 points at /vk/1.mp3. The query must
        // match "Кино - title" exactly, and the second track never yields a row.
        std::string rows;
        int n = 0;
        for (const auto& t : kTracks) {
            ++n;
            if (t.inVk && q == std::string("Кино - ") + t.title)
                rows += VkAudioRow(n, t.title, t.seconds, Mp3Url(n));
        }
        return "<div id=\"search_list\">\n" + rows + "</div>";
    }
};

// Where a widget is on the screen.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

Box Extents(const test::UiWidget& w) {
    Box b;
    // A null widget, or one without a component interface, gives an all-zero box.
    if (!w) return b;
    if (AtspiComponent* c = atspi_accessible_get_component_iface(w.obj.get())) {
        // Screen coordinates, which are what xdotool and the root-window grab use.
        if (AtspiRect* r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            b = {r->x, r->y, r->width, r->height};
            g_free(r);
        }
        g_object_unref(c);
    }
    return b;
}

// A widget's accessible description is its tooltip, which ButtonsWithHint compares against.
std::string Description(const test::UiWidget& w) {
    gchar* d = atspi_accessible_get_description(w.obj.get(), nullptr);
    std::string out = d ? d : "";
    g_free(d);
    return out;
}

int Shell(const std::string& cmd) {
    // Returns the shell's status; 0 means the command succeeded.
    return std::system(cmd.c_str());
}

// Whether the screen shows the picture colour 0xRRGGBB at (x, y), give or take rounding.
bool ShowsColour(int x, int y, guint32 rgb) {
    // Returns false when GDK cannot open the display or the 1×1 grab of the root window fails.
    if (!gdk_init_check(nullptr, nullptr)) return false;
    GdkPixbuf* px = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (!px) return false;
    const guchar* p = gdk_pixbuf_get_pixels(px);
    bool near = true;
    for (int i = 0; i < 3; ++i)
        near = near && std::abs(int(p[i]) - int((rgb >> (16 - 8 * i)) & 0xff)) <= 8;
    g_object_unref(px);
    return near;
}

// Parks the pointer on the bare screen outside the window, so that no tooltip of the widget it
// last clicked covers what the test looks at.
void PointerAside() {
    Shell("xdotool mousemove 0 0");
    // The pause lets the move and any tooltip change settle before the next check.
    std::this_thread::sleep_for(150ms);
}

// Moves the real pointer onto the widget and clicks there with the left button.
bool MouseClick(const test::UiWidget& w) {
    Box b = Extents(w);
    // A widget with no width is not on screen, so there is nothing to click.
    if (!w || b.w <= 0) return false;
    Shell("xdotool mousemove " + std::to_string(b.cx()) + " " + std::to_string(b.cy()));
    std::this_thread::sleep_for(150ms);
    return Shell("xdotool click 1") == 0;
}

// Push buttons whose tooltip (their accessible description) is `hint`.
std::vector<test::UiWidget> ButtonsWithHint(test::UiDriver& ui, const std::string& hint) {
    std::vector<test::UiWidget> out;
    for (auto& w : ui.FindAll({ATSPI_ROLE_PUSH_BUTTON, "", true}))
        if (Description(w) == hint) out.push_back(w);
    return out;
}

// Polls until at least one matching button exists and returns the first one, or an empty widget on
// timeout.
test::UiWidget WaitButtonWithHint(test::UiDriver& ui, const std::string& hint,
                                  std::chrono::milliseconds limit = 10s) {
    test::UiWidget found;
    test::PumpUntil(
        [&] {
            auto all = ButtonsWithHint(ui, hint);
            if (!all.empty()) found = all.front();
            return bool(found);
        },
        std::chrono::duration_cast<std::chrono::seconds>(limit));
    return found;
}

// The text of every text view on screen, joined.
std::string TextViews(test::UiDriver& ui) {
    std::string out;
    for (auto& w : ui.FindAll({ATSPI_ROLE_TEXT, "", true}))
        out += test::UiDriver::Text(w) + "\n";
    return out;
}

} // namespace

TEST(CatalogueSearch, TypeChooseArtistOpenAlbumPlayTrackAndDownloadTheAlbum) {
    // Real pointer and keyboard events need an X display and xdotool; without them the test is
    // skipped.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    if (Shell("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
    test::UiDriver ui;
    ASSERT_TRUE(ui.Ready()) << "no session bus for the accessibility layer";
    test::TempHome home;
    FakeWorld world;

    // A fresh user folder: the panel open wide enough to read, one VK tab that gives the engine
    // the login cookie.
    const std::string user = home.path() + "/.config/Zorvi";
    // Written before start-up: the right panel shown 420 pixels wide, and one tab on the VK audio
    // page.
    test::WriteFile(user + "/settings.jso", R"({"RPanel":{"Hidden":0,"Width":420}})");
    test::WriteFile(user + "/history.jso",
                    R"({"tabs":[{"title":"vk","url":"http://vk.com/audio"}],"trash":[]})");
    pid_t pid = test::StartZorvi({}, world.server.url(""));
    ASSERT_GT(pid, 0);
    // If an assertion ends the test early, the guard stops the program with SIGTERM. The orderly
    // shutdown at the end disarms it.
    struct Stop {
        pid_t pid;
        ~Stop() {
            if (pid <= 0) return;
            kill(pid, SIGTERM);
            test::WaitExit(pid, 30s);
        }
    } stop{pid};
    ASSERT_TRUE(ui.Attach(pid)) << "the program never appeared on the accessibility bus";
    // The VK tab has to load first, since that is where the login cookie comes from.
    ASSERT_TRUE(test::PumpUntil([&] { return world.Count(kVkHost, "/audio") > 0; }, 60s))
        << "the VK tab was never loaded:\n"
        << world.Log();

    // The "Аудио" page of the right panel, and its search box (the entry beside "Поиск:").
    auto audioTab = ui.Wait({ATSPI_ROLE_PAGE_TAB, "Аудио"}, 20s);
    ASSERT_TRUE(audioTab) << ui.Describe();
    MouseClick(audioTab);
    auto caption = ui.Wait({ATSPI_ROLE_LABEL, "Поиск:"});
    ASSERT_TRUE(caption) << ui.Describe();
    test::UiWidget box;
    // The search box is the entry or text widget right of the caption whose vertical span holds
    // the caption's centre. The last match wins.
    for (AtspiRole role : {ATSPI_ROLE_ENTRY, ATSPI_ROLE_TEXT})
        for (auto& e : ui.FindAll({role, "", true})) {
            Box b = Extents(e), c = Extents(caption);
            if (b.x > c.x && b.y <= c.cy() && c.cy() <= b.y + b.h) box = e;
        }
    ASSERT_TRUE(box) << "no search box beside the caption:\n" << ui.Describe();
    test::SaveScreen("catalogue_start");

    // 1. Real key presses; the suggestions are asked for once, half a second after the last key.
    MouseClick(box);
    // Focus is also grabbed through the accessibility layer, in case the click alone left it
    // elsewhere.
    if (AtspiComponent* c = atspi_accessible_get_component_iface(box.obj.get())) {
        atspi_component_grab_focus(c, nullptr);
        g_object_unref(c);
    }
    std::this_thread::sleep_for(300ms);
    // 100 ms between keys, so each key arrives as a separate event.
    ASSERT_EQ(Shell("xdotool type --delay 100 'Кино'"), 0);
    // Taken once xdotool returns, that is after the last key.
    const auto lastKey = Clock::now();
    ASSERT_TRUE(
        test::PumpUntil([&] { return world.Count(kRuHost, "/search/autocomplete") > 0; }, 10s))
        << "no autocomplete request; box holds '" << test::UiDriver::Text(box) << "'\n"
        << world.Log();
    // 1.5 s after the first request is time enough for a second request to show up; it must not.
    std::this_thread::sleep_for(1500ms); // time for a stray second request
    auto asked = world.Find(kRuHost, "/search/autocomplete");
    ASSERT_EQ(asked.size(), 1u) << world.Log();
    EXPECT_EQ(asked[0].query, "q=%D0%9A%D0%B8%D0%BD%D0%BE") << "the typed text, percent-encoded";
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(asked[0].at - lastKey);
    RecordProperty("autocomplete_ms_after_last_key", int(wait.count()));
    // The request must come at least 400 ms after the last key, a little under the half-second
    // pause, and within 3 s.
    EXPECT_GE(wait.count(), 400) << "asked before the pause after the last key";
    EXPECT_LE(wait.count(), 3000);
    EXPECT_EQ(test::UiDriver::Text(box), "Кино");

    // 2. The suggestion with its thumbnail; choosing it shows the artist and the biography.
    auto suggestion = ui.Wait({ATSPI_ROLE_TABLE_CELL, "Кино"}, 10s);
    ASSERT_TRUE(suggestion) << ui.Describe();
    EXPECT_TRUE(ui.Wait({ATSPI_ROLE_TABLE_CELL, "Кино и немцы"}, 2s)) << ui.Describe();
    // The thumbnail is asked for once, at the small 34s size.
    EXPECT_TRUE(
        test::PumpUntil([&] { return world.Count(kImageHost, "/serve/34s/kino.png") == 1; }, 5s))
        << world.Log();
    EXPECT_TRUE(ui.WaitLabel("Исполнители \"Кино\"", 2s)) << ui.Describe();
    std::this_thread::sleep_for(500ms);
    test::SaveScreen("catalogue_suggestions");
    // The thumbnail sits left of the name.
    PointerAside();
    // 16 pixels left of the suggestion's left edge, at its vertical centre, must be the bluish
    // thumbnail.
    EXPECT_TRUE(ShowsColour(Extents(suggestion).x - 16, Extents(suggestion).cy(), 0x3070c0))
        << "no thumbnail beside the suggestion";
    ASSERT_TRUE(MouseClick(suggestion));
    ASSERT_TRUE(test::PumpUntil([&] { return world.Count(kRuHost, "/+wiki") > 0; }, 10s))
        << "the artist page was never asked for:\n"
        << world.Log() << ui.Describe();
    std::string bio;
    test::PumpUntil(
        [&] {
            bio = TextViews(ui);
            return bio.find("Основана в 1981 году в Ленинграде.") != std::string::npos;
        },
        10s);
    test::SaveScreen("catalogue_artist");
    // The biography's source line break is folded into a space, and its <br /> becomes a newline.
    EXPECT_NE(bio.find("Кино — советская рок-группа.\nОснована в 1981 году в Ленинграде."),
              std::string::npos)
        << "biography shown: " << bio << "\n"
        << ui.Describe();
    EXPECT_EQ(test::UiDriver::Text(box), "Кино");
    {
        auto wiki = world.Find(kRuHost, "/+wiki");
        ASSERT_EQ(wiki.size(), 1u) << world.Log();
        // The artist name goes out percent-encoded; the fake decodes it for path.
        EXPECT_EQ(wiki[0].path, "/music/Кино/+wiki");
        EXPECT_EQ(wiki[0].raw, "/music/%D0%9A%D0%B8%D0%BD%D0%BE/+wiki");
    }
    // The 126s picture named by the wiki page's script is fetched once.
    EXPECT_EQ(world.Count(kImageHost, "/serve/126s/kino.png"), 1u) << world.Log();
    // Choosing a suggestion must not trigger another autocomplete request.
    EXPECT_EQ(world.Count(kRuHost, "/search/autocomplete"), 1u) << world.Log();

    // 3. The discography, then the first album's tracks.
    auto albumsTab = ui.Wait({ATSPI_ROLE_TOGGLE_BUTTON, "Альбомы"});
    ASSERT_TRUE(albumsTab) << ui.Describe();
    ASSERT_TRUE(MouseClick(albumsTab));
    ASSERT_TRUE(test::PumpUntil([&] { return world.Count(kRuHost, "/+albums") > 0; }, 10s))
        << world.Log();
    auto albumTitle = ui.Wait({ATSPI_ROLE_LABEL, "Группа крови"}, 10s);
    ASSERT_TRUE(albumTitle) << ui.Describe();
    EXPECT_TRUE(ui.WaitLabel("Звезда по имени Солнце", 2s)) << ui.Describe();
    EXPECT_TRUE(ui.WaitLabel("Дата выпуска: 5 Январь 1988", 2s)) << ui.Describe();
    auto albumsAsked = world.Find(kRuHost, "/+albums");
    ASSERT_EQ(albumsAsked.size(), 1u) << world.Log();
    EXPECT_EQ(albumsAsked[0].raw, "/music/%D0%9A%D0%B8%D0%BD%D0%BE/+albums") << world.Log();
    // The list is asked for by date, first page.
    EXPECT_EQ(albumsAsked[0].query, "order=date&page=1");
    // Both covers, small.
    EXPECT_TRUE(
        test::PumpUntil([&] { return world.Count(kImageHost, "/serve/34/sun.png") == 1; }, 5s))
        << world.Log();
    EXPECT_EQ(world.Count(kImageHost, "/serve/34/blood.png"), 1u) << world.Log();
    test::SaveScreen("catalogue_albums");
    // Each row's cover left of its title (the tab's tooltip would cover it while the pointer
    // rests on the tab).
    PointerAside();
    // 20 pixels left of the title, the reddish cover must show.
    EXPECT_TRUE(test::PumpUntil(
        [&] { return ShowsColour(Extents(albumTitle).x - 20, Extents(albumTitle).cy(), 0xc03030); },
        3s))
        << "no cover beside the album title";
    ASSERT_TRUE(MouseClick(albumTitle));
    const std::string albumPath = "/music/Кино/Группа крови";
    ASSERT_TRUE(test::PumpUntil([&] { return world.Count(kMainHost, albumPath) > 0; }, 10s))
        << "the album page was never asked for:\n"
        << world.Log();
    {
        auto album = world.Find(kMainHost, albumPath);
        ASSERT_EQ(album.size(), 1u) << world.Log();
        // Both the artist and the album title are percent-encoded, with the space as %20.
        EXPECT_EQ(album[0].raw,
                  "/music/%D0%9A%D0%B8%D0%BD%D0%BE/"
                  "%D0%93%D1%80%D1%83%D0%BF%D0%BF%D0%B0%20%D0%BA%D1%80%D0%BE%D0%B2%D0%B8");
    }
    auto firstTrack = ui.Wait({ATSPI_ROLE_LABEL, "1 - Группа крови"}, 10s);
    ASSERT_TRUE(firstTrack) << ui.Describe();
    EXPECT_TRUE(ui.WaitLabel("2 - Закрой за мной дверь, я ухожу", 2s)) << ui.Describe();
    EXPECT_TRUE(ui.WaitLabel("3 - Кукушка", 2s)) << ui.Describe();
    std::this_thread::sleep_for(300ms);
    test::SaveScreen("catalogue_album_open");

    // 4. Playing the first track: VK is asked with the browser's login cookie, and the player
    // fetches the file VK named.
    test::UiWidget play;
    for (auto& b : ButtonsWithHint(ui, "Воспроизвести")) {
        Box r = Extents(b), t = Extents(firstTrack);
        // The play button on the same row is the one whose vertical span holds the first track's
        // centre.
        if (r.y <= t.cy() && t.cy() <= r.y + r.h) play = b;
    }
    ASSERT_TRUE(play) << "no play button on the first track's row:\n" << ui.Describe();
    ASSERT_TRUE(MouseClick(play));
    ASSERT_TRUE(test::PumpUntil([&] { return world.Files("/vk/1.mp3") > 0; }, 20s))
        << "the player never asked for the track's file:\n"
        << world.Log();
    {
        auto ids = world.Find(kVkHost, "/feed2.php");
        ASSERT_GE(ids.size(), 1u) << world.Log();
        // The id request must carry the cookie the VK tab received.
        EXPECT_NE(ids[0].cookie.find(kVkCookie), std::string::npos)
            << "cookie sent: " << ids[0].cookie;
        auto searches = world.Find(kVkHost, "/audio", "POST");
        ASSERT_EQ(searches.size(), 1u) << world.Log();
        EXPECT_NE(searches[0].cookie.find(kVkCookie), std::string::npos) << searches[0].cookie;
        // The fields in their order, the user id from the id answer.
        const std::string& body = searches[0].body;
        // The fields go out in a fixed order, with id=4242 taken from the id answer.
        EXPECT_EQ(body.rfind("act=search&al=1&gid=0&id=4242&offset=0&performer=0&q=", 0), 0u)
            << body;
        // The body ends with the last field, "&sort=0", seven characters long.
        EXPECT_EQ(body.substr(body.size() - 7), "&sort=0") << body;
        EXPECT_EQ(searches[0].q, "Кино - Группа крови");
    }
    std::this_thread::sleep_for(1500ms);
    test::SaveScreen("catalogue_playing");

    // 5. The whole album: the pointer over its row shows the download button.
    Shell("xdotool mousemove " + std::to_string(Extents(albumTitle).cx()) + " " +
          std::to_string(Extents(albumTitle).cy()));
    auto download = WaitButtonWithHint(ui, "Скачать альбом", 5s);
    ASSERT_TRUE(download) << ui.Describe();
    // Counting the searches first leaves only the ones the album download makes.
    const size_t searchesBefore = world.Count(kVkHost, "/audio", "POST");
    ASSERT_TRUE(MouseClick(download));
    const std::string folder = home.path() + "/Downloads/Кино - Группа крови";
    const std::string one = folder + "/1 - Группа крови.mp3";
    const std::string three = folder + "/3 - Кукушка.mp3";
    // A TIT2 frame at the front of the file marks a track that has been downloaded and tagged.
    auto tagged = [](const std::string& f) {
        return Id3Texts(test::ReadFile(f)).count("TIT2") > 0;
    };
    const bool arrived = test::PumpUntil([&] { return tagged(one) && tagged(three); }, 40s);
    std::this_thread::sleep_for(1500ms);
    test::SaveScreen("catalogue_album_downloaded");
    ASSERT_TRUE(arrived) << "no tagged tracks in " << folder << "\n" << world.Log();

    // Each track looked up once, in album order, about a second apart.
    auto searches = world.Find(kVkHost, "/audio", "POST");
    // One search per track, the missing one included, in album order, each at least 900 ms after
    // the one before.
    ASSERT_EQ(searches.size(), searchesBefore + 3) << world.Log();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(searches[searchesBefore + i].q, std::string("Кино - ") + kTracks[i].title);
    for (size_t i = searchesBefore + 1; i < searches.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(searches[i].at -
                                                                        searches[i - 1].at)
                      .count(),
                  900);
    // The large cover, the numbered and tagged tracks.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    EXPECT_TRUE(names.count("Cover.png")) << ::testing::PrintToString(names);
    // The folder's Cover.png comes from the large /serve/500/ picture.
    EXPECT_GE(world.Count(kImageHost, "/serve/500/blood.png"), 1u) << world.Log();
    const std::string cover = test::ReadFile(folder + "/Cover.png");
    // The file must start with the PNG signature.
    EXPECT_EQ(cover.substr(0, 4), "\x89PNG");
    for (int n : {1, 3}) {
        const std::string file = n == 1 ? one : three;
        const std::string bytes = test::ReadFile(file);
        auto tags = Id3Texts(bytes);
        EXPECT_EQ(tags["TIT2"], kTracks[n - 1].title) << file;
        EXPECT_EQ(tags["TPE1"], "Кино") << file;
        EXPECT_EQ(tags["TALB"], "Группа крови") << file;
        // Only the first character is checked, so a form such as "1/3" also passes.
        EXPECT_EQ(tags["TRCK"].substr(0, 1), std::to_string(n)) << file;
        // The first 417 × 3 = 1251 bytes of the source audio must appear unchanged after the tag.
        EXPECT_NE(bytes.find(world.Mp3().substr(0, 417 * 3)), std::string::npos)
            << file << ": the audio is not intact";
    }
    // The track VK does not have is handed to the download list with no address: it gets no
    // audio in the folder.
    const std::string two = folder + "/2 - Закрой за мной дверь, я ухожу.mp3";
    // file_size is only evaluated when the check fails, and so only when the file exists.
    EXPECT_TRUE(!fs::exists(two)) << "a file for the track VK does not have: " << fs::file_size(two)
                                  << " bytes";
    MouseClick(ui.Wait({ATSPI_ROLE_PAGE_TAB, "Загрузки"}));
    // The missing track must still be listed on the downloads page.
    const std::string missing = ui.WaitText(
        [](const std::string& s) {
            return s.find("2 - Закрой за мной дверь, я ухожу") != std::string::npos;
        },
        5s);
    std::this_thread::sleep_for(500ms);
    test::SaveScreen("catalogue_download_list");
    EXPECT_FALSE(missing.empty()) << "the missing track is not in the download list:\n"
                                  << ui.Describe();

    kill(pid, SIGTERM);
    // An orderly shutdown must end with exit status 0. The guard is disarmed afterwards so it does
    // not signal the program again.
    EXPECT_EQ(test::WaitExit(pid, 60s), 0);
    stop.pid = -1;
}
