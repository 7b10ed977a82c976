// The update through the whole program: the bar offers a newer version, downloads it with a
// percentage, restarts into the updater program; the next start hands over before any window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "app/build_config.h"
#include "core/json_file.h"
#include "e2e/program_harness.h"
#include "e2e/ui_driver.h"
#include "platform/archive/archive_maker.h"
#include "support/test_support.h"
#include "update/update_signature.h"

using namespace zrv;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Leaves "marker" in its working folder: that folder, then its arguments.
const char* const kUpdaterScript =
    "#!/bin/sh\n{ pwd; echo \"args:$#:$*\"; } > marker.tmp && mv marker.tmp marker\n";

// A 7z update archive: the updater program with companions, and an item the
// program must leave alone. The filler does not compress, so the download
// takes many blocks.
std::string UpdateArchive(const std::string& scratch) {
    std::mt19937 rnd(7);
    std::string filler(1500000, '\0');
    for (auto& c : filler)
        c = static_cast<char>(rnd());
    test::MakeArchive(scratch, "7zip",
                      {test::ArcFile("updater/updater", kUpdaterScript),
                       test::ArcFile("updater/lang/ru.txt", "Русский"),
                       test::ArcFile("updater/data.bin", filler),
                       test::ArcFile("readme.txt", "not for the updater")});
    std::string bytes = test::ReadFile(scratch);
    fs::remove(scratch);
    return bytes;
}

std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// The product site as the program asks it in tests: over plain http.
std::string PlainSite() {
    std::string site = ZORVI_SITE;
    if (site.rfind("https://", 0) == 0) site.replace(0, 8, "http://");
    return site;
}

// The percentage of a download text "Загрузка (NN% ...", -1 for other texts.
int Percent(const std::string& text) {
    std::smatch m;
    static const std::regex re("^Загрузка \\((\\d+)% ");
    return std::regex_search(text, m, re) ? std::stoi(m[1]) : -1;
}

} // namespace

TEST(Update, BarOffersDownloadsAndRestartsIntoTheUpdaterThenTheNextStartHandsOver) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
#ifndef ZRV_UPDATE_PRIVATE_KEY
    GTEST_SKIP() << "built with a release key: no private key to sign a test update with";
#else
    const std::string signingKey = test::ReadFile(ZRV_UPDATE_PRIVATE_KEY);
#endif
    test::UiDriver ui;
    ASSERT_TRUE(ui.Ready()) << "no session bus for the accessibility layer";
    test::TempHome home;
    const std::string archive = UpdateArchive(home.file("scratch.7z"));

    // The product site, in front of its real host name as the program's proxy.
    test::LocalServer site;
    std::atomic<int> checks{0}, downloads{0};
    std::string checkTarget;
    std::mutex lock;
    site.server().Get(
        ".*/zorvi_lastversion\\.php", [&](const httplib::Request& req, httplib::Response& res) {
            ++checks;
            {
                std::lock_guard<std::mutex> g(lock);
                checkTarget = req.target;
            }
            res.set_content(R"({"version":[2,2,0],"updateurl":")" + PlainSite() +
                                R"(/files/update.7z","description":"a\nb",)" + R"("signature":")" +
                                SignUpdate(signingKey, archive) + "\"}",
                            "application/json");
        });
    // Sent slowly in blocks, so the percentage can be seen on the way.
    site.server().Get(".*/files/update\\.7z", [&](const httplib::Request&, httplib::Response& res) {
        ++downloads;
        res.set_content_provider(archive.size(), "application/octet-stream",
                                 [&](size_t off, size_t, httplib::DataSink& sink) {
                                     std::this_thread::sleep_for(150ms);
                                     size_t n = std::min<size_t>(64 * 1024, archive.size() - off);
                                     return sink.write(archive.data() + off, n);
                                 });
    });
    site.Start();

    const std::string user = home.path() + "/.config/Zorvi";
    const std::string updDir = user + "/updater";
    pid_t pid = test::StartZorvi({}, site.url(""));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ui.Attach(pid)) << "the program never appeared on the accessibility bus";

    const std::string offer = "Доступна новая версия: 2.2.0";
    bool offered = ui.WaitLabel(offer, 60s);
    test::SaveScreen("update_available");
    ASSERT_TRUE(offered) << "on screen:\n" << ui.Describe();
    EXPECT_EQ(checks.load(), 1);
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_NE(checkTarget.find("/zorvi_lastversion.php?v=2.1.0"), std::string::npos)
            << checkTarget;
    }

    ASSERT_TRUE(ui.Click("Обновить")) << "on screen:\n" << ui.Describe();
    std::string shown = ui.WaitText([](const std::string& s) { return Percent(s) >= 0; }, 20s);
    test::SaveScreen("update_downloading");
    ASSERT_FALSE(shown.empty()) << "no percentage; on screen:\n" << ui.Describe();
    // The size is the whole archive in megabytes with two decimals.
    EXPECT_TRUE(std::regex_search(shown, std::regex("% 1[.,]4\\d МБ\\)$"))) << shown;
    EXPECT_LT(Percent(shown), 100) << shown;

    // The percentage climbs while the blocks come in.
    int first = Percent(shown), last = first;
    bool restartOffered = false;
    test::PumpUntil(
        [&] {
            for (const auto& w : ui.FindAll({ATSPI_ROLE_LABEL, "", true})) {
                int p = Percent(w.name);
                if (p >= 0) {
                    EXPECT_GE(p, last) << w.name;
                    last = std::max(last, p);
                }
                if (w.name == "Чтобы завершить обновление, перезапустите Zorvi")
                    restartOffered = true;
            }
            return restartOffered;
        },
        60s);
    test::SaveScreen("update_ready");
    ASSERT_TRUE(restartOffered) << "on screen:\n" << ui.Describe();
    EXPECT_GT(last, first);
    EXPECT_EQ(downloads.load(), 1);

    // The prepared folder: the updater program with its companions, the
    // archive and the record; nothing from outside the archive's updater path.
    EXPECT_EQ(Listing(updDir),
              (std::set<std::string>{"updater", "ru.txt", "data.bin", "update.7z", "updater.jso"}));
    EXPECT_EQ(test::ReadFile(updDir + "/update.7z"), archive);
    auto record = ReadJsonFile(updDir + "/updater.jso");
    ASSERT_EQ(record.status, JsonLoad::Ok);
    EXPECT_EQ(record.value["curVersion"], Json::parse("[2,1,0]"));
    EXPECT_EQ(record.value["updVersion"], Json::parse("[2,2,0]"));
    char runDir[PATH_MAX];
    ASSERT_TRUE(realpath(ZRV_RUN_DIR, runDir));
    EXPECT_EQ(record.value["programPath"], std::string(runDir) + "/");

    ASSERT_TRUE(ui.Click("Перезапустить")) << "on screen:\n" << ui.Describe();
    EXPECT_EQ(test::WaitExit(pid, 60s), 0);
    ASSERT_TRUE(test::PumpUntil([&] { return fs::exists(updDir + "/marker"); }, 10s))
        << "the updater program did not run";
    EXPECT_EQ(test::ReadFile(updDir + "/marker"), updDir + "\nargs:0:\n");
    EXPECT_TRUE(fs::exists(user + "/settings.jso"));
    EXPECT_TRUE(fs::exists(user + "/history.jso"));

    // The user did not let the updater finish: the next start finds the
    // prepared update and hands over before any window, touching no store.
    fs::remove(updDir + "/marker");
    fs::remove(user + "/settings.jso");
    pid = test::StartZorvi({}, site.url(""));
    EXPECT_EQ(test::WaitExit(pid, 30s), 0);
    ASSERT_TRUE(test::PumpUntil([&] { return fs::exists(updDir + "/marker"); }, 10s))
        << "the next start did not hand over to the updater";
    EXPECT_EQ(test::ReadFile(updDir + "/marker"), updDir + "\nargs:0:\n");
    EXPECT_FALSE(fs::exists(user + "/settings.jso"));
    EXPECT_EQ(checks.load(), 1); // no check, so no main window either
}

// A site that takes the connection and never answers: after the check's
// time-out the bar reports the failure; "Проверить" asks again, and an
// answer without a newer version puts the bar away.
TEST(Update, SilentSiteEndsInTheErrorBarAndARetryThatFindsNothingNewHidesIt) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::UiDriver ui;
    ASSERT_TRUE(ui.Ready()) << "no session bus for the accessibility layer";
    test::TempHome home;
    test::LocalServer site;
    std::atomic<int> checks{0};
    std::atomic<bool> silent{true}, release{false};
    site.server().Get(
        ".*/zorvi_lastversion\\.php", [&](const httplib::Request&, httplib::Response& res) {
            ++checks;
            if (silent) {
                for (int i = 0; i < 1800 && !release; ++i)
                    std::this_thread::sleep_for(100ms);
                return;
            }
            res.set_content(R"({"version":[2,1,0],"updateurl":"x"})", "application/json");
        });
    site.Start();
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; } // before the server stops and waits for its handlers
    } releaseAtEnd{release};

    pid_t pid = test::StartZorvi({}, site.url(""));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ui.Attach(pid)) << "the program never appeared on the accessibility bus";
    const std::string failure = "Ошибка обновления. Попробуйте повторить позже...";
    auto started = std::chrono::steady_clock::now();
    bool failed = ui.WaitLabel(failure, 120s);
    test::SaveScreen("update_check_failed");
    ASSERT_TRUE(failed) << "on screen:\n" << ui.Describe();
    // It waited for an answer (the stall limit) rather than failing at once.
    EXPECT_GT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_EQ(checks.load(), 1);

    silent = false;
    ASSERT_TRUE(ui.Click("Проверить")) << "on screen:\n" << ui.Describe();
    ASSERT_TRUE(test::PumpUntil([&] { return checks == 2; }, 20s));
    // Up to date: the bar goes away with everything on it.
    bool hidden = test::PumpUntil(
        [&] {
            return !ui.FindAll({ATSPI_ROLE_FRAME, "", true}).empty() && // the window is there
                   ui.FindAll({ATSPI_ROLE_LABEL, "Ошибка", true}).empty() &&
                   ui.FindAll({ATSPI_ROLE_PUSH_BUTTON, "Проверить"}).empty();
        },
        20s);
    test::SaveScreen("update_up_to_date");
    EXPECT_TRUE(hidden) << "on screen:\n" << ui.Describe();
    EXPECT_TRUE(ui.FindAll({ATSPI_ROLE_LABEL, "У вас самая новая версия", true}).empty());
    kill(pid, SIGTERM);
    EXPECT_EQ(test::WaitExit(pid, 60s), 0);
}
