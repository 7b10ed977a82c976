// The update bar's logic: the display of every updater state, the action button, visibility, size
// texts.
#include "update/update_bar.h"

#include <sys/stat.h>

#include <climits>
#include <clocale>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "update/spawn_desktop.h"
#include "update/update_signature.h"

namespace zrv {
namespace {

namespace fs = std::filesystem;
using P = TUpdBarPicture;

// kEn groups thousands with a comma and uses a point for decimals; kRu groups with a no-break
// space (U+00A0) and uses a comma for decimals.
const TNumberSeparators kEn{",", "."};
const TNumberSeparators kRu{"\u00a0", ","};
// 2^20 bytes, so 30 * kMB is shown as "30.00".
constexpr int64_t kMB = 1048576;

// The update archive as the real reader would see it: the updater program
// under "updater/", plus an item the extraction must skip. The file on disk
// only has to be the one the download wrote.
class FakeArchive : public TZrvArchive {
public:
    // expectSize_ is the length the download should have written; Open succeeds only when the file
    // on disk has exactly that size.
    explicit FakeArchive(uint64_t expectSize) : expectSize_(expectSize) {}
    bool Open(const std::string& path) override {
        std::error_code ec;
        // On error file_size returns the largest uintmax_t value, which is why ec is checked as
        // well.
        return fs::file_size(path, ec) == expectSize_ && !ec;
    }
    int ItemCount() const override { return 2; }
    TArcItemKind ItemKind(int) const override { return TArcItemKind::File; }
    // Item 0 is the program under "updater/", item 1 is readme.txt; the restart test expects the
    // program to land as "updater" directly in the folder and readme.txt not to appear at all.
    std::string ItemPath(int i) const override { return i == 0 ? "updater/updater" : "readme.txt"; }
    int64_t ItemSize(int i) const override { return static_cast<int64_t>(Data(i).size()); }
    // The whole item goes to the sink in one call, and the sink's answer is returned.
    bool Extract(int i, const TArcSink& sink) override {
        const std::string d = Data(i);
        return sink(d.data(), d.size());
    }
    void Close() override {}

private:
    uint64_t expectSize_;
    // Item 0 holds the marker script, so the extracted updater, once started, writes "marker".
    static std::string Data(int i) { return i == 0 ? test::kMarkerScript : "read me"; }
};

// A bar without a screen: remembers every display and every hide.
class RecordingBar : public TUpdateBarModel {
public:
    // One entry per Shown call: the text, caption and picture at that moment, plus whether an
    // immediate paint was asked for.
    struct Seen {
        std::string text, button;
        P picture;
        bool paintNow;
    };
    std::vector<Seen> seen;
    int hides = 0;

protected:
    // Recording each display lets the tests count displays and check paintNow without a screen.
    void Shown(bool paintNow) override {
        seen.push_back({statusText(), buttonCaption(), picture(), paintNow});
    }
    void HideBar() override { ++hides; }
};

class UpdateBarTest : public ::testing::Test {
protected:
    test::TempHome home;
    // The trailing slash lets the paths below be built as dir + "updater".
    std::string dir = home.file("updater/");
    uint64_t archiveSize = 0;
    // Outlives the updater.
    std::optional<test::LocalServer> site;
    std::unique_ptr<TZrvUpdater> updater;
    RecordingBar bar;
    std::vector<bool> needShows; // NeedShow at each onNeedShow
    int restarts = 0;

    // English separators make sizes read like "30.00"; the two callbacks record each NeedShow
    // request and count restarts.
    void SetUp() override {
        fs::create_directories(dir);
        bar.separators = kEn;
        bar.onNeedShow = [this](TUpdateBarModel* s) { needShows.push_back(s->NeedShow); };
        bar.onRestart = [this](TUpdateBarModel*) { ++restarts; };
    }
    // The factory reads archiveSize each time it builds an archive, not when the updater is made.
    TZrvUpdater& MakeUpdater(const std::string& checkUrl) {
        updater = std::make_unique<TZrvUpdater>(TZrvVersion{2, 1, 0}, dir, checkUrl, [this] {
            return std::make_unique<FakeArchive>(archiveSize);
        });
        return *updater;
    }
    // An updater whose first check can only fail (nobody listens).
    TZrvUpdater& Offline() {
        return MakeUpdater("http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/check");
    }
    // Sets both states directly and calls updCheckDone, so the bar redisplays from them with no
    // network involved.
    void Display(TZrvUpdCheckStatus c, TZrvUpdDownloadStatus d) {
        updater->checkStatus = c;
        updater->downloadStatus = d;
        bar.updCheckDone();
    }
    // Runs the loop until the status text matches, within PumpUntil's default time limit.
    bool WaitFor(const std::string& text) {
        return test::PumpUntil([&] { return bar.statusText() == text; });
    }
};

// Every state: picture, text, button, and whether the bar asks to be seen.
// The download rows come after the new-version display, whose picture stays.
TEST_F(UpdateBarTest, EveryStateShowsItsPictureTextButtonAndVisibility) {
    struct Row {
        TZrvUpdCheckStatus check;
        TZrvUpdDownloadStatus download;
        P picture;
        const char* text;
        // Also decides buttonVisible: an empty caption must mean a hidden button.
        const char* button; // "" hidden
        bool wanted;
    } rows[] = {
        {ucsNotChecked, udsNotStated, P::Warning, "Проверьте Zorvi на наличие обновлений",
         "Проверить", true},
        {ucsNotChecked, udsDone, P::Warning, "Проверьте Zorvi на наличие обновлений", "Проверить",
         true},
        {ucsChecking, udsNotStated, P::Wait, "Получение последней версии...", "", false},
        {ucsChecking, udsError, P::Wait, "Получение последней версии...", "", false},
        {ucsNeedUpdate, udsNotStated, P::New, "Доступна новая версия: 2.2.0", "Обновить", true},
        {ucsNeedUpdate, udsDownloading, P::New, "Загрузка (83% 30.00 МБ)", "", true},
        {ucsNeedUpdate, udsFinishing, P::New, "Завершение обновления...", "", true},
        {ucsNeedUpdate, udsDone, P::New, "Чтобы завершить обновление, перезапустите Zorvi",
         "Перезапустить", true},
        {ucsNeedUpdate, udsError, P::New, "Ошибка при загрузке. Попробуйте повторить...",
         "Обновить", true},
        {ucsNoNeedUpdate, udsNotStated, P::OK,
         "У вас самая новая версия, в обновлении не нуждается", "", false},
        {ucsNoNeedUpdate, udsDownloading, P::OK,
         "У вас самая новая версия, в обновлении не нуждается", "", false},
        {ucsError, udsNotStated, P::Warning, "Ошибка обновления. Попробуйте повторить позже...",
         "Проверить", true},
        {ucsError, udsDone, P::Warning, "Ошибка обновления. Попробуйте повторить позже...",
         "Проверить", true},
    };
    // The values shared by all rows are an offered version of 2.2.0 and 25 of 30 MB downloaded, so
    // the downloading row reads 83%, since 25/30 = 0.833.
    bar.SetUpdater(&Offline());
    updater->checker->info.version = {2, 2, 0};
    updater->downloader->progress = 25 * kMB;
    updater->downloader->filesize = 30 * kMB;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // Every row starts from the new-version display, so a row whose picture stays unchanged
        // shows P::New; the records are cleared after that display, so only the row's own display
        // is counted.
        Display(ucsNeedUpdate, udsNotStated);
        needShows.clear();
        bar.seen.clear();
        Display(r.check, r.download);
        EXPECT_EQ(bar.picture(), r.picture);
        EXPECT_EQ(bar.statusText(), r.text);
        EXPECT_EQ(bar.buttonCaption(), r.button);
        EXPECT_EQ(bar.buttonVisible(), *r.button != '\0');
        EXPECT_EQ(bar.NeedShow, r.wanted);
        // Exactly one onNeedShow per display, carrying the same value as NeedShow.
        EXPECT_EQ(needShows, std::vector<bool>{r.wanted});
        ASSERT_EQ(bar.seen.size(), 1u);
        // Only the finishing text must reach the screen before the caller blocks.
        EXPECT_EQ(bar.seen[0].paintNow, r.download == udsFinishing && r.check == ucsNeedUpdate);
    }
    // "Unchanged" keeps whatever picture was there, not the new-version one.
    Display(ucsError, udsNotStated);
    // The error display just before set P::Warning, and the download-error row keeps it instead of
    // switching to P::New.
    Display(ucsNeedUpdate, udsError);
    EXPECT_EQ(bar.picture(), P::Warning);
}

TEST_F(UpdateBarTest, FailedCheckOffersCheckingAgain) {
    bar.SetUpdater(&Offline());
    // SetUpdater starts the first check at once; while it runs, the bar is not wanted.
    EXPECT_EQ(updater->checkStatus, ucsChecking);
    EXPECT_EQ(bar.statusText(), "Получение последней версии...");
    EXPECT_FALSE(bar.NeedShow);
    ASSERT_TRUE(WaitFor("Ошибка обновления. Попробуйте повторить позже..."));
    EXPECT_EQ(bar.picture(), P::Warning);
    EXPECT_EQ(bar.buttonCaption(), "Проверить");
    EXPECT_TRUE(bar.NeedShow);
    // After the failed check the button offers a new check; clicking it starts one, which fails
    // again because nobody listens.
    bar.BtnTryUpdate2Click();
    EXPECT_EQ(updater->checkStatus, ucsChecking);
    EXPECT_EQ(bar.statusText(), "Получение последней версии...");
    EXPECT_TRUE(WaitFor("Ошибка обновления. Попробуйте повторить позже..."));
}

TEST_F(UpdateBarTest, UpToDateSiteNeverShowsTheBar) {
    site.emplace();
    site->server().set_keep_alive_max_count(1); // no idle connection to wait for at the end
    site->server().Get("/zorvi_lastversion.php", [](const httplib::Request&, httplib::Response& r) {
        // The site answers the program's own version, 2.1.0, so no update is offered.
        r.set_content(R"({"version":[2,1,0],"updateurl":""})", "application/json");
    });
    site->Start();
    bar.SetUpdater(&MakeUpdater(site->url("/zorvi_lastversion.php?v=2.1.0")));
    ASSERT_TRUE(WaitFor("У вас самая новая версия, в обновлении не нуждается"));
    EXPECT_EQ(bar.picture(), P::OK);
    EXPECT_FALSE(bar.buttonVisible());
    // Two requests, both false: one for the checking state and one for the up-to-date state.
    EXPECT_EQ(needShows, (std::vector<bool>{false, false}));
}

// Check, "Обновить", the percentages, the finishing text, "Перезапустить",
// and the updater program really started.
TEST_F(UpdateBarTest, NewVersionIsDownloadedPreparedAndRestartedInto) {
    test::SpawnDesktop desktop;
    // 3 * 1048576 + 12345 = 3158073 bytes, which divided by kMB is 3.0118, shown as "3.01 МБ"
    // below.
    const std::string archive(3 * kMB + 12345, 'z');
    // FakeArchive accepts the downloaded file only at exactly this size.
    archiveSize = archive.size();
    const TUpdateKeyPair key = GenerateUpdateKey();
    site.emplace();
    site->server().set_keep_alive_max_count(1); // no idle connection to wait for at the end
    site->server().Get(
        "/zorvi_lastversion.php", [&](const httplib::Request&, httplib::Response& r) {
            // The answer points updateurl at this site's own archive and carries a signature over
            // exactly the bytes served.
            r.set_content(R"({"version":[2,2,0],"updateurl":")" + site->url("/update.7z") +
                              R"(","signature":")" + SignUpdate(key.privatePem, archive) + "\"}",
                          "application/json");
        });
    site->server().Get("/update.7z", [&](const httplib::Request&, httplib::Response& r) {
        r.set_content(archive, "application/octet-stream");
    });
    site->Start();
    bar.SetUpdater(&MakeUpdater(site->url("/zorvi_lastversion.php?v=2.1.0")));
    // The public half of the key that signed the answer, set before the click below starts the
    // download.
    updater->publicKey = key.publicHex;
    ASSERT_TRUE(WaitFor("Доступна новая версия: 2.2.0"));
    EXPECT_EQ(bar.picture(), P::New);
    EXPECT_EQ(bar.buttonCaption(), "Обновить");
    EXPECT_TRUE(bar.NeedShow);

    // Cleared so that only the displays from the download onward are checked.
    bar.seen.clear();
    bar.BtnTryUpdate2Click();
    EXPECT_EQ(updater->downloadStatus, udsDownloading);
    ASSERT_TRUE(WaitFor("Чтобы завершить обновление, перезапустите Zorvi"));
    EXPECT_EQ(bar.buttonCaption(), "Перезапустить");
    EXPECT_EQ(bar.picture(), P::New);

    // What was shown on the way: until the answer's length is known, the
    // megabytes so far; then percentages that only grow, all with the full
    // size; then the finishing text, painted at once.
    ASSERT_GE(bar.seen.size(), 3u);
    size_t i = 0;
    // The empty body only moves i past the displays shown before the length was known.
    for (; i < bar.seen.size() && bar.seen[i].text == "Загрузка (0.00 МБ)"; ++i) {
    }
    const size_t firstPercent = i;
    int last = -1;
    // rfind(prefix, 0) == 0 is a starts-with test.
    for (; i < bar.seen.size() && bar.seen[i].text.rfind("Загрузка (", 0) == 0; ++i) {
        const std::string& t = bar.seen[i].text;
        EXPECT_NE(t.find("% 3.01 МБ)"), std::string::npos) << t;
        // stoi reads the digits after the prefix and stops at '%'.
        const int pct = std::stoi(t.substr(std::string("Загрузка (").size()));
        EXPECT_GE(pct, last) << t;
        EXPECT_LE(pct, 100) << t;
        last = pct;
        EXPECT_FALSE(bar.seen[i].paintNow);
    }
    EXPECT_GT(i, firstPercent) << "no percentage was shown";
    // The last percentage must reach 100.
    EXPECT_EQ(last, 100);
    ASSERT_LT(i, bar.seen.size());
    EXPECT_EQ(bar.seen[i].text, "Завершение обновления...");
    EXPECT_TRUE(bar.seen[i].paintNow);
    // Item "updater/updater" was extracted as dir + "updater", and readme.txt was skipped.
    EXPECT_TRUE(fs::exists(dir + "updater"));
    EXPECT_FALSE(fs::exists(dir + "readme.txt"));

    // The button now restarts: onRestart fires once, and the extracted program is started from the
    // folder, where its marker shows up.
    bar.BtnTryUpdate2Click();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(desktop.started, std::vector<std::string>{dir + "updater"});
    EXPECT_TRUE(test::PumpUntil([&] { return fs::exists(dir + "marker"); }));
}

// A prepared update whose program cannot be started keeps the program open
// and says so, offering the download again.
TEST_F(UpdateBarTest, RestartThatCannotStartTheUpdaterShowsTheErrorAndStaysOpen) {
    // Two ways to fail: no program file, or no SpawnDesktop installed to start the program that is
    // there.
    struct Case {
        const char* what;
        bool program;
        bool desktopStarts;
    } cases[] = {{"no program", false, true}, {"program refused", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the program left over from the previous case.
        fs::remove(dir + "updater");
        if (c.program) test::WriteFile(dir + "updater", test::kMarkerScript);
        std::optional<test::SpawnDesktop> desktop;
        if (c.desktopStarts) desktop.emplace();
        restarts = 0;
        // Each case gets a fresh offline updater; Display then puts it straight into the
        // prepared-update state without downloading.
        bar.SetUpdater(&Offline());
        Display(ucsNeedUpdate, udsDone);
        ASSERT_EQ(bar.buttonCaption(), "Перезапустить");
        bar.BtnTryUpdate2Click();
        // On failure onRestart is not called, and the bar falls back to the download-error state,
        // wanted.
        EXPECT_EQ(restarts, 0);
        EXPECT_EQ(bar.statusText(), "Ошибка при загрузке. Попробуйте повторить...");
        EXPECT_EQ(bar.buttonCaption(), "Обновить");
        EXPECT_TRUE(bar.NeedShow);
    }
}

// Closing hides the bar and unwants it, but the next progress event wants it again.
TEST_F(UpdateBarTest, ClosedBarComesBackWithTheNextProgress) {
    bar.SetUpdater(&Offline());
    // With 5 MB of 10 MB downloaded, the text below reads 50%.
    updater->downloader->filesize = 10 * kMB;
    Display(ucsNeedUpdate, udsDownloading);
    ASSERT_TRUE(bar.NeedShow);
    bar.BtnCloseClick();
    EXPECT_EQ(bar.hides, 1);
    EXPECT_FALSE(bar.NeedShow);
    needShows.clear();
    updater->downloader->progress = 5 * kMB;
    updater->onDownloadProgress(updater.get()); // the bar listens to the updater
    EXPECT_EQ(bar.statusText(), "Загрузка (50% 10.00 МБ)");
    EXPECT_EQ(needShows, std::vector<bool>{true});
}

// While ManualUpdate is set, even the up-to-date state keeps the bar wanted and raises no
// onNeedShow; closing clears ManualUpdate, so the next up-to-date display asks with false.
TEST_F(UpdateBarTest, ManualUpdateKeepsTheBarWantedWithoutAsking) {
    bar.SetUpdater(&Offline());
    needShows.clear();
    bar.ManualUpdate = true;
    Display(ucsNoNeedUpdate, udsNotStated);
    EXPECT_TRUE(bar.NeedShow);
    EXPECT_TRUE(needShows.empty());
    bar.BtnCloseClick();
    EXPECT_FALSE(bar.ManualUpdate);
    Display(ucsNoNeedUpdate, udsNotStated);
    EXPECT_EQ(needShows, std::vector<bool>{false});
}

// The link click is forwarded to onOpenSite, with the bar itself as the argument.
TEST_F(UpdateBarTest, SiteLinkAsksTheOwner) {
    int opened = 0;
    bar.onOpenSite = [&](TUpdateBarModel* s) {
        EXPECT_EQ(s, &bar);
        ++opened;
    };
    bar.sWebLabel1Click();
    EXPECT_EQ(opened, 1);
}

// Bytes divided by 2^20, rounded to two decimals and grouped. 5242.88 bytes is half a hundredth,
// so 5242 shows 0.00 and 5243 shows 0.01. 1234567 bytes is 1.177, which shows 1.18. INT64_MAX is
// about 2^43 MB, shown as 8,796,093,022,208.00.
TEST(UpdateBarText, SizeInMegabytesIsGroupedWithTwoDecimals) {
    struct Case {
        int64_t bytes;
        const char* en;
        const char* ru;
    } cases[] = {
        {0, "0.00", "0,00"},
        {999, "0.00", "0,00"},
        {1000, "0.00", "0,00"},
        {5242, "0.00", "0,00"}, // just under half a hundredth
        {5243, "0.01", "0,01"}, // just over
        {1234567, "1.18", "1,18"},
        {999 * kMB, "999.00", "999,00"},
        {1000 * kMB, "1,000.00", "1\u00a0000,00"},
        {1234567 * kMB + kMB / 2, "1,234,567.50", "1\u00a0234\u00a0567,50"},
        {1048575 * kMB + kMB - 1, "1,048,576.00", "1\u00a0048\u00a0576,00"}, // rounds up a digit
        {INT64_MAX, "8,796,093,022,208.00", "8\u00a0796\u00a0093\u00a0022\u00a0208,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatSizeMB(c.bytes, kEn), c.en);
        EXPECT_EQ(FormatSizeMB(c.bytes, kRu), c.ru);
    }
}

// The percentage is rounded, not cut off: 999/1000 shows 100, and 25/30 shows 83. It is capped at
// 100 when more than announced has arrived, and it stays right where progress * 100 would not fit
// in 64 bits. A size of -1 or 0 shows only the megabytes so far, and progress above INT64_MAX
// shows INT64_MAX's size.
TEST(UpdateBarText, DownloadTextPercentNeverOverflows) {
    struct Case {
        uint64_t progress;
        int64_t size;
        const char* text;
    } cases[] = {
        {25 * kMB, 30 * kMB, "Загрузка (83% 30.00 МБ)"},
        {0, 1000, "Загрузка (0% 0.00 МБ)"},
        {999, 1000, "Загрузка (100% 0.00 МБ)"},
        {1234567, 1234567, "Загрузка (100% 1.18 МБ)"},
        {2000, 1000, "Загрузка (100% 0.00 МБ)"}, // more than announced
        {INT64_MAX / 2, INT64_MAX, "Загрузка (50% 8,796,093,022,208.00 МБ)"},
        {INT64_MAX / 100, INT64_MAX, "Загрузка (1% 8,796,093,022,208.00 МБ)"},
        {uint64_t(INT64_MAX) - 1, INT64_MAX, "Загрузка (100% 8,796,093,022,208.00 МБ)"},
        // No content length: what has come so far.
        {1234567, -1, "Загрузка (1.18 МБ)"},
        {0, 0, "Загрузка (0.00 МБ)"},
        {UINT64_MAX, -1, "Загрузка (8,796,093,022,208.00 МБ)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DownloadText(c.progress, c.size, kEn), c.text);
    }
}

TEST(UpdateBarText, LocaleWithoutGroupingStillGroups) {
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // call.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    const TNumberSeparators sep = LocaleSeparators();
    // Restored before any check, so a failure cannot leave later tests running under "C".
    std::setlocale(LC_NUMERIC, old.c_str());
    // The "C" locale gives no thousands separator, yet a comma is still returned.
    EXPECT_EQ(sep.thousands, ",");
    EXPECT_EQ(sep.decimal, ".");
}

} // namespace
} // namespace zrv
