// The shipped VK page scripts, deciphered by the script loader and run in the real engine on a
// page built like a VK audio page: what they put on the page and what they send to the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "bridge/message_names.h"
#include "bridge/script_loader.h"
#include "platform/webkit/webkit_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;
using test::WebKitHarness;

// An audio row as VK writes it: the data-audio array in an attribute, texts
// HTML-escaped inside the JSON.
std::string Row(const std::string& fullId, const std::string& json) {
    std::string attr;
    for (char c : json) {
        if (c == '&')
            attr += "&amp;";
        else if (c == '"')
            attr += "&quot;";
        else if (c == '<')
            attr += "&lt;";
        else
            attr += c;
    }
    return "<div class='audio_row' data-full-id='" + fullId + "' data-audio=\"" + attr +
           "\" onclick='rowClicks++'><div class='audio_row__inner'>" + fullId + "</div></div>";
}

class PageScripts : public ::testing::Test {
protected:
    test::TempHome home;
    test::LocalServer srv;
    std::unique_ptr<WebKitHarness> wk;
    TScriptLoader loader{std::string(ZRV_RUN_DIR) + "/data"};
    std::string site;
    int asked = 0;

    std::atomic<int> videoPages{0};

    std::string Url(const std::string& file) const { return site + "/" + file; }
    // How a page's JSON writes an address: "http:\/\/host\/file".
    static std::string EscapedSlashes(const std::string& url) {
        std::string out;
        for (char c : url)
            out += c == '/' ? std::string("\\/") : std::string(1, c);
        return out;
    }

    void SetUp() override {
        if (!test::InitGtk()) GTEST_SKIP() << "no display";
        loader.LoadScripts();
        ASSERT_GE(loader.Scripts.size(), 5u) << "the encrypted scripts are missing from run/data";
        srv.server().set_keep_alive_max_count(1);
        srv.server().Get("/audio", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(Page(), "text/html; charset=utf-8");
        });
        // A video page: the player with its file, and a list of other videos
        // whose rows link to their own pages.
        srv.server().Get("/video", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(
                "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Видео</title>"
                "</head><body><div id='mv_title'>Клип &amp; песня</div>"
                "<div class='videoplayer'><video src='" +
                    Url("clip.mp4") +
                    "'></video></div>"
                    "<div class='video_item'><a href='/video-1_2' class='video_item_thumb'>"
                    "</a><div class='video_item_title'>Ролик</div></div>"
                    "<div class='video_item'><a href='/video-1_404'></a>"
                    "<div class='video_item_title'>Удалён</div></div>"
                    "<div class='video_item'><a href='http://localhost:" +
                    std::to_string(srv.port()) +
                    "/video-1_2'></a><div class='video_item_title'>Чужой</div></div>"
                    "<div class='videoplayer' id='stream'><video src='blob:x'></video></div>"
                    "</body></html>",
                "text/html; charset=utf-8");
        });
        srv.server().Get("/video-1_2", [this](const httplib::Request&, httplib::Response& r) {
            ++videoPages;
            r.set_content("<html><body><script>var playerParams = {\"url240\":\"" +
                              EscapedSlashes(Url("v240.mp4")) + "\",\"url720\":\"" +
                              EscapedSlashes(Url("v720.mp4")) + "\",\"url480\":\"" +
                              EscapedSlashes(Url("v480.mp4")) + "\"};</script></body></html>",
                          "text/html; charset=utf-8");
        });
        srv.Start();
        site = "http://127.0.0.1:" + std::to_string(srv.port());
        wk = std::make_unique<WebKitHarness>(
            home.file("cache"), TPageSites{TVKSite{"127.0.0.1", true, srv.port()}, ""});
        ASSERT_EQ(wk->Load(site + "/audio"), 200);
    }

    std::string Page() const {
        return "<!DOCTYPE html><html><head><meta charset='utf-8'><script>"
               "var errors = [], rowClicks = 0;"
               "window.addEventListener('error', function (e) {"
               "  errors.push(e.filename + ': ' + e.message); });"
               "</script></head><body>"
               "<div class='top_audio_player_title'>Старый – Трек</div>" +
               Row("100_1", "[1,100,\"" + Url("one.mp3") +
                                "\",\"Rock &amp; Roll\",\"Кино\\n  \",10,0,\"\"]") +
               Row("100_2",
                   "[2,100,\"" + Url("two.mp3") +
                       "\",\"<img src=x onerror=\\\"zrvsl_setVKBackground('xss','1')\\\">\","
                       "\"Ария &#x26; Co\",100]") +
               Row("100_3", "not json") +
               Row("100_4",
                   "[4,100,\"javascript:zrvsl_setVKBackground('js','1')\",\"t\",\"a\",5]") +
               Row("100_5", "[5,100,\"" + Url("one.mp3") + "\",\"Rock &amp; Roll\",\"Кино\",10]") +
               Row("100_6", "[6,100,\"" + Url("bad.mp3") + "\",\"Плохой\",\"Файл\",60]") +
               "<script>var before = Object.keys(window);</script></body></html>";
    }

    // Runs the scripts the way a VK tab does after a load.
    void Inject() {
        for (size_t n = 0; n < loader.Scripts.size(); ++n)
            wk->view->ExecuteJavaScript(loader.Scripts[n], TScriptLoader::ScriptUrl(n), 0);
    }

    // The value of a JavaScript expression in the page, as a string.
    std::string Ask(const std::string& expr) {
        const std::string tag = "ask" + std::to_string(++asked);
        wk->Run("(function () { var kAsk = 'zrv-ask', v; try { v = String(" + expr +
                "); } catch (e) { v = 'threw ' + e; }"
                " zrvsl_setVKBackground(kAsk, '" +
                tag + "', v); })();");
        for (int i = 0; i < 100; ++i) {
            for (const auto& m : wk->received)
                if (IsAnswer(m) && m.GetString(1) == tag) return m.GetString(2);
            test::PumpFor(50ms);
        }
        return "<no answer>";
    }
    // Waits until the expression has that value; the last value seen otherwise.
    std::string AskUntil(const std::string& expr, const std::string& want) {
        std::string got;
        for (int i = 0; i < 40; ++i) {
            if ((got = Ask(expr)) == want) break;
            test::PumpFor(100ms);
        }
        return got;
    }

    // The answers of Ask come as one of the page functions of VK pages.
    static bool IsAnswer(const TProcessMessage& m) {
        return m.GetName() == msg::kSlSetVKBackground && m.GetSize() == 3 &&
               m.GetString(0) == "zrv-ask";
    }
    // The messages of that name the page sent (Ask's answers left out).
    std::vector<const TProcessMessage*> All(const std::string& name) const {
        std::vector<const TProcessMessage*> out;
        for (const auto& m : wk->received)
            if (m.GetName() == name && !IsAnswer(m)) out.push_back(&m);
        return out;
    }
    static std::vector<std::string> Args(const TProcessMessage* m) {
        std::vector<std::string> out;
        for (size_t i = 0; i < m->GetSize(); ++i)
            out.push_back(m->GetType(i) == TMsgType::String ? m->GetString(i) : "<not a string>");
        return out;
    }
    void Click(int row, const std::string& button) {
        wk->Run("document.querySelectorAll('.audio_row')[" + std::to_string(row) +
                "].querySelector('" + button + "').click();");
    }
};

const char* const kButtonsPerRow = "Array.prototype.map.call(document.querySelectorAll("
                                   "'.audio_row[data-audio]'), function (r) {"
                                   " return r.querySelectorAll('.zrv-btn-dl').length + '' +"
                                   " r.querySelectorAll('.zrv-btn-add').length; }).join()";

TEST_F(PageScripts, ButtonsOnceOnEveryRowAndClicksSendTheRowsTrackAsItIsNow) {
    Inject();
    Inject(); // a second run in the same page adds nothing
    EXPECT_EQ(AskUntil(kButtonsPerRow, "11,11,11,11,11,11"), "11,11,11,11,11,11");
    EXPECT_EQ(Ask("document.documentElement.getAttribute('data-zorvi')"), "1");
    // The texts went through the cipher and the code page intact.
    EXPECT_EQ(Ask("document.querySelector('.zrv-btn-dl').title"), "Скачать");
    EXPECT_EQ(Ask("document.querySelector('.zrv-btn-add').title"), "Добавить в плеер Zorvi");

    // Rows the page adds later, and a copy of an equipped row, get one set each.
    wk->Run("var list = document.body;"
            "list.appendChild(document.querySelectorAll('.audio_row')[0].cloneNode(true));"
            "var r = document.createElement('div'); r.className = 'audio_row';"
            "r.setAttribute('data-audio', '[7,100,\"" +
            Url("seven.mp3") +
            "\",\"Семь\",\"Группа\",60]'); list.appendChild(r);"
            "var late = document.createElement('div'); late.className = 'audio_row';"
            "list.appendChild(late);"
            "setTimeout(function () { late.setAttribute('data-audio', "
            "'[8,100,\"http://x/8.mp3\",\"8\",\"8\",8]'); }, 400);");
    EXPECT_EQ(AskUntil(kButtonsPerRow, "11,11,11,11,11,11,11,11,11"), "11,11,11,11,11,11,11,11,11");

    Click(0, ".zrv-btn-dl");
    Click(1, ".zrv-btn-add");
    Click(2, ".zrv-btn-dl");  // no JSON in data-audio
    Click(3, ".zrv-btn-dl");  // not a web address
    Click(6, ".zrv-btn-add"); // the copy's buttons work like the original's
    Click(7, ".zrv-btn-add");
    ASSERT_TRUE(test::PumpUntil([&] { return All(msg::kPcAddToPlayer).size() >= 3; }, 5s));
    test::PumpFor(500ms);
    auto downloads = All(msg::kPcDownloadTrack);
    auto adds = All(msg::kPcAddToPlayer);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(Args(downloads[0]),
              (std::vector<std::string>{Url("one.mp3"), "Кино", "Rock & Roll"}));
    ASSERT_EQ(adds.size(), 3u);
    EXPECT_EQ(Args(adds[0]), (std::vector<std::string>{
                                 Url("two.mp3"), "Ария & Co",
                                 "<img src=x onerror=\"zrvsl_setVKBackground('xss','1')\">"}));
    EXPECT_EQ(Args(adds[1]), (std::vector<std::string>{Url("one.mp3"), "Кино", "Rock & Roll"}));
    EXPECT_EQ(Args(adds[2]), (std::vector<std::string>{Url("seven.mp3"), "Группа", "Семь"}));

    // VK replaces a row's address: the click takes the new one.
    wk->Run("document.querySelectorAll('.audio_row')[0].setAttribute('data-audio',"
            " '[1,100,\"" +
            Url("fresh.mp3") + "\",\"Новое\",\"Кино\",10]');");
    Click(0, ".zrv-btn-dl");
    ASSERT_TRUE(test::PumpUntil([&] { return All(msg::kPcDownloadTrack).size() >= 2; }, 5s));
    EXPECT_EQ(Args(All(msg::kPcDownloadTrack)[1]),
              (std::vector<std::string>{Url("fresh.mp3"), "Кино", "Новое"}));

    // The clicks stayed with the buttons; the page saw no row click, no markup from the
    // texts, no error, and no new global name.
    EXPECT_EQ(Ask("rowClicks"), "0");
    EXPECT_EQ(Ask("document.images.length"), "0");
    EXPECT_EQ(Ask("errors.join()"), "");
    EXPECT_EQ(Ask("Object.keys(window).filter(function (k) {"
                  " return before.indexOf(k) < 0 && k !== 'list' && k !== 'r' && k !== 'late';"
                  " }).join()"),
              "");
    for (const auto& m : wk->received)
        EXPECT_FALSE(m.GetName() == msg::kSlSetVKBackground &&
                     (m.GetString(0) == "xss" || m.GetString(0) == "js"));
}

TEST_F(PageScripts, NowPlayingIsReportedOncePerChangeOfTrack) {
    Inject();
    ASSERT_EQ(AskUntil("document.querySelectorAll('.zrv-btn-dl').length", "6"), "6");
    // The player shows the last track of an earlier visit: nothing plays yet.
    test::PumpFor(700ms);
    EXPECT_TRUE(All(msg::kPcNewTrack).empty());

    wk->Run("document.querySelectorAll('.audio_row')[0].classList.add('audio_row_playing');");
    ASSERT_TRUE(test::PumpUntil([&] { return All(msg::kPcNewTrack).size() >= 1; }, 5s));
    // The page keeps changing while the same track plays; the poll runs too.
    wk->Run("var rows = document.querySelectorAll('.audio_row');"
            "rows[0].classList.add('audio_row__hover');"
            "document.body.appendChild(document.createElement('p'));");
    test::PumpFor(3500ms);
    ASSERT_EQ(All(msg::kPcNewTrack).size(), 1u);
    EXPECT_EQ(Args(All(msg::kPcNewTrack)[0]), (std::vector<std::string>{"Кино", "Rock & Roll"}));

    wk->Run("rows[0].classList.remove('audio_row_playing');"
            "rows[5].classList.add('audio_row__playing');");
    ASSERT_TRUE(test::PumpUntil([&] { return All(msg::kPcNewTrack).size() >= 2; }, 5s));
    EXPECT_EQ(Args(All(msg::kPcNewTrack)[1]), (std::vector<std::string>{"Файл", "Плохой"}));

    // No row marked: the top player's title, "performer – song".
    wk->Run("rows[5].classList.remove('audio_row__playing');"
            "document.querySelector('.top_audio_player_title').textContent ="
            " 'Сплин &amp; друзья – Выхода нет';");
    ASSERT_TRUE(test::PumpUntil([&] { return All(msg::kPcNewTrack).size() >= 3; }, 5s));
    EXPECT_EQ(Args(All(msg::kPcNewTrack)[2]),
              (std::vector<std::string>{"Сплин & друзья", "Выхода нет"}));
    test::PumpFor(500ms);
    EXPECT_EQ(All(msg::kPcNewTrack).size(), 3u);
    EXPECT_EQ(Ask("errors.join()"), "");
}

TEST_F(PageScripts, BackgroundChooserSendsOnlyWebAddressesSafeForTheStyleSheet) {
    Inject();
    Inject();
    const std::string root = "document.querySelector('.zrv-bg-host').shadowRoot";
    ASSERT_EQ(AskUntil("document.querySelectorAll('.zrv-bg-host').length", "1"), "1");
    auto choose = [&](const std::string& address) {
        wk->Run("(function () { var root = " + root +
                "; root.querySelector('.toggle').click();"
                " root.querySelector('input').value = " +
                address + "; root.querySelector('.apply').click(); })();");
    };
    choose("'javascript:zrvsl_setVKBackground(\"js\",\"1\")'");
    EXPECT_EQ(AskUntil(root + ".querySelector('.message').textContent",
                       "Нужен адрес картинки, начинающийся с http:// или https://"),
              "Нужен адрес картинки, начинающийся с http:// или https://");
    choose("'  http://img.example/a b\\'(x)\\\\\"\\t.png '");
    ASSERT_TRUE(test::PumpUntil([&] { return !All(msg::kSlSetVKBackground).empty(); }, 5s));
    wk->Run(root + ".querySelector('.reset').click();");
    ASSERT_TRUE(test::PumpUntil([&] { return All(msg::kSlSetVKBackground).size() >= 2; }, 5s));
    auto sent = All(msg::kSlSetVKBackground);
    EXPECT_EQ(Args(sent[0]),
              (std::vector<std::string>{"http://img.example/a%20b%27%28x%29%5C%22%09.png"}));
    EXPECT_EQ(Args(sent[1]), (std::vector<std::string>{""}));

    // A page that throws its body away gets the control back.
    wk->Run("document.body.replaceWith(document.createElement('body'));");
    EXPECT_EQ(AskUntil("document.querySelectorAll('.zrv-bg-host').length", "1"), "1");
    EXPECT_EQ(Ask("errors.join()"), "");
    for (const auto& m : wk->received)
        EXPECT_FALSE(m.GetName() == msg::kSlSetVKBackground && m.GetString(0) == "js");
}

TEST_F(PageScripts, SizeAndBitrateAskedOneFileAtATimeAndShownOnEveryRowOfThatFile) {
    // The program's answers: (file length, tag length), or an error.
    std::vector<std::string> asked;
    wk->onMessage = [&](TBrowserView*, const TProcessMessage& m) {
        if (m.GetName() == msg::kMp3Request) asked.push_back(m.GetString(0));
        return false;
    };
    auto answer = [&](const std::string& url) {
        if (url == Url("bad.mp3")) {
            wk->view->SendProcessMessage(TProcessMessage(msg::kMp3Error));
            return;
        }
        TProcessMessage done(msg::kMp3Done);
        bool one = url == Url("one.mp3");
        done.SetInt(0, one ? 164096 : 4000000); // 160 KiB with a 4 KiB tag; 3.8 MiB, no tag
        done.SetInt(1, one ? 4096 : 0);
        wk->view->SendProcessMessage(done);
    };
    Inject();
    for (size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(test::PumpUntil([&] { return asked.size() >= n; }, 10s)) << n;
        test::PumpFor(300ms);
        ASSERT_EQ(asked.size(), n) << "a second file was asked for before the first was answered";
        answer(asked.back());
    }
    // Rows 1 and 5 share a file; two.mp3 plays 100 s, one.mp3 10 s of 160 000 audio bytes.
    const char* labels = "Array.prototype.map.call(document.querySelectorAll('.audio_row'),"
                         " function (r) { var l = r.querySelector('.zrv-info');"
                         " return l ? l.textContent : '-'; }).join('|')";
    const std::string want = "160 КБ · 128 кбит/с|3,8 МБ · 320 кбит/с|-|-|160 КБ · 128 кбит/с|";
    EXPECT_EQ(AskUntil(labels, want), want);
    std::vector<std::string> distinct = {Url("one.mp3"), Url("two.mp3"), Url("bad.mp3")};
    std::sort(asked.begin(), asked.end());
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(asked, distinct);

    // Known files are not asked for again; the pointer on an unknown one asks at once.
    wk->Run("var ev = new MouseEvent('mouseenter');"
            "document.querySelectorAll('.audio_row')[0].dispatchEvent(ev);"
            "var r = document.createElement('div'); r.className = 'audio_row';"
            "r.setAttribute('data-audio', '[9,100,\"" +
            Url("nine.mp3") + "\",\"9\",\"9\",0]'); document.body.appendChild(r);");
    ASSERT_TRUE(test::PumpUntil([&] { return asked.size() >= 4; }, 10s));
    EXPECT_EQ(asked.back(), Url("nine.mp3"));
    answer(asked.back());
    // No playing time: the size alone.
    EXPECT_EQ(AskUntil("document.querySelectorAll('.audio_row')[6].querySelector('.zrv-info')"
                       ".textContent",
                       "3,8 МБ"),
              "3,8 МБ");
    test::PumpFor(300ms);
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(Ask("errors.join()"), "");
}

TEST_F(PageScripts, AfterAnUnansweredFileTheNextAnswerIsCheckedByAskingAgain) {
    // No answer for the first file: the program may still be fetching it, and when the page
    // asks for the next file the old fetch is stopped and answers in its place.
    std::vector<std::string> asked;
    wk->onMessage = [&](TBrowserView*, const TProcessMessage& m) {
        if (m.GetName() == msg::kMp3Request) asked.push_back(m.GetString(0));
        return false;
    };
    auto done = [&](int size, int tag) {
        TProcessMessage m(msg::kMp3Done);
        m.SetInt(0, size);
        m.SetInt(1, tag);
        wk->view->SendProcessMessage(m);
    };
    Inject();
    ASSERT_TRUE(test::PumpUntil([&] { return asked.size() >= 1; }, 10s));
    EXPECT_EQ(asked[0], Url("one.mp3"));
    ASSERT_TRUE(test::PumpUntil([&] { return asked.size() >= 2; }, 30s)) << "no next file";
    EXPECT_EQ(asked[1], Url("two.mp3"));
    done(164096, 4096); // the first file's late answer
    ASSERT_TRUE(test::PumpUntil([&] { return asked.size() >= 3; }, 10s));
    EXPECT_EQ(asked[2], Url("two.mp3"));
    done(4000000, 0);
    const char* two = "document.querySelectorAll('.audio_row')[1].querySelector('.zrv-info')"
                      ".textContent";
    EXPECT_EQ(AskUntil(two, "3,8 МБ · 320 кбит/с"), "3,8 МБ · 320 кбит/с");
    EXPECT_EQ(Ask("document.querySelector('.zrv-info').textContent"), "");
}

TEST_F(PageScripts, VideoButtonsOnThePlayerAndTheListSendTheBestFile) {
    ASSERT_EQ(wk->Load(Url("video")), 200);
    Inject();
    Inject();
    const char* counts = "[document.querySelectorAll('.videoplayer .zrv-btn-video').length,"
                         " document.querySelectorAll('.video_item .zrv-btn-video').length].join()";
    EXPECT_EQ(AskUntil(counts, "2,3"), "2,3");
    EXPECT_EQ(Ask("document.querySelector('.zrv-btn-video').title"), "Скачать видео");

    auto click = [&](const std::string& selector, int n = 0) {
        wk->Run("document.querySelectorAll(\"" + selector + "\")[" + std::to_string(n) +
                "].click();");
    };
    click(".videoplayer .zrv-btn-video");
    ASSERT_TRUE(test::PumpUntil([&] { return All(msg::kPcDownloadVideo).size() >= 1; }, 5s));
    click(".video_item .zrv-btn-video");
    ASSERT_TRUE(test::PumpUntil([&] { return All(msg::kPcDownloadVideo).size() >= 2; }, 10s));
    // A row whose page names no file, one of another site, a stream with no
    // file address: nothing is sent for them.
    click(".video_item .zrv-btn-video", 1);
    click(".video_item .zrv-btn-video", 2);
    click("#stream .zrv-btn-video");
    test::PumpFor(700ms); // the failure marks last 1.5 s
    auto sent = All(msg::kPcDownloadVideo);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Args(sent[0]), (std::vector<std::string>{Url("clip.mp4"), "Клип & песня"}));
    EXPECT_EQ(Args(sent[1]), (std::vector<std::string>{Url("v720.mp4"), "Ролик"}));
    EXPECT_EQ(videoPages, 1) << "only the site's own video page is asked for";
    EXPECT_EQ(Ask("document.querySelectorAll('.zrv-fail').length"), "3");
}

} // namespace
} // namespace zrv
