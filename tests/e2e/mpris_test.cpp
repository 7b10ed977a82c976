// The running program driven by playerctl, a real MPRIS client, on a private session bus: play,
// volume both ways, loop and shuffle, position and seeking, metadata, and the root object's
// desktop entry and raising.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "e2e/program_harness.h"
#include "e2e/ui_driver.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;

namespace {

// Runs a command on the test's session bus; its output without the last line break, or
// "<failed>" when it did not exit 0.
std::string Shell(const std::string& cmd) {
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return "<failed>";
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    const int rc = pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return rc == 0 ? out : "<failed>";
}

std::string Ctl(const std::string& args) {
    return Shell("playerctl -p zorvi " + args);
}

std::string RootProperty(const std::string& name) {
    return Shell("gdbus call --session --dest org.mpris.MediaPlayer2.zorvi --object-path "
                 "/org/mpris/MediaPlayer2 --method org.freedesktop.DBus.Properties.Get "
                 "org.mpris.MediaPlayer2 " +
                 name);
}

bool WaitFor(const std::string& args, const std::string& want) {
    return test::PumpUntil([&] { return Ctl(args) == want; }, 20s);
}

double Number(const std::string& s) {
    return s == "<failed>" || s.empty() ? -1 : std::atof(s.c_str());
}

} // namespace

TEST(Mpris, PlayerctlDrivesTheRunningProgram) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    if (system("command -v playerctl >/dev/null") != 0) GTEST_SKIP() << "no playerctl";
    if (test::UiBus::Address().empty()) GTEST_SKIP() << "no private session bus";
    test::TempHome home;
    const std::string user = home.path() + "/.config/Zorvi";
    // A minute of silence from a local server (the player plays web addresses only).
    const std::string mp3 = test::SilentMp3(2300);
    test::LocalServer files;
    files.server().Get("/song.mp3", [&](const httplib::Request&, httplib::Response& r) {
        r.set_content(mp3, "audio/mpeg");
    });
    files.Start();
    test::WriteFile(user + "/settings.jso", R"({"RPanel":{"Hidden":0,"Width":420},"skin":"Mint"})");
    test::WriteFile(user + "/playlist.jso",
                    R"({"playlist":[{"Artist":"Кино","Title":"Кукушка","ID":"","Duration":60,)"
                    R"("URL":")" +
                        files.url("/song.mp3") + "\"}]}");
    pid_t pid = test::StartZorvi();
    ASSERT_GT(pid, 0);
    test::ZorviStopper stop{pid};
    ASSERT_TRUE(WaitFor("status", "Stopped")) << "the player never appeared on the bus";
    EXPECT_EQ(RootProperty("DesktopEntry"), "(<'zorvi'>,)");
    EXPECT_EQ(RootProperty("CanRaise"), "(<true>,)");

    EXPECT_NE(Ctl("play"), "<failed>");
    ASSERT_TRUE(WaitFor("status", "Playing"));
    EXPECT_EQ(Ctl("metadata xesam:title"), "Кукушка");
    EXPECT_EQ(Ctl("metadata xesam:artist"), "Кино");
    // The length is known once the stream has started.
    EXPECT_TRUE(test::PumpUntil(
        [] { return std::abs(Number(Ctl("metadata mpris:length")) / 1e6 - 60) < 1.5; }, 5s))
        << Ctl("metadata mpris:length");

    // Volume both ways: set from the bus, read back as the player holds it.
    EXPECT_NE(Ctl("volume 0.3"), "<failed>");
    EXPECT_TRUE(test::PumpUntil([] { return std::abs(Number(Ctl("volume")) - 0.3) < 0.011; }, 5s))
        << Ctl("volume");

    // The play modes as loop status and shuffle.
    struct {
        const char *command, *loop, *shuffle;
    } modes[] = {
        {"loop Track", "Track", "Off"},       {"loop None", "None", "Off"},
        {"shuffle On", "Playlist", "On"},     {"loop Track", "Track", "Off"},
        {"loop Playlist", "Playlist", "Off"},
    };
    for (auto& m : modes) {
        EXPECT_NE(Ctl(m.command), "<failed>") << m.command;
        EXPECT_EQ(Ctl("loop"), m.loop) << m.command;
        EXPECT_EQ(Ctl("shuffle"), m.shuffle) << m.command;
    }

    // Position: set (SetPosition), then moved back (Seek).
    EXPECT_NE(Ctl("position 30"), "<failed>");
    EXPECT_TRUE(test::PumpUntil([] { return std::abs(Number(Ctl("position")) - 30) < 2; }, 5s))
        << Ctl("position");
    EXPECT_NE(Ctl("position 10-"), "<failed>");
    EXPECT_TRUE(test::PumpUntil([] { return std::abs(Number(Ctl("position")) - 20) < 2.5; }, 5s))
        << Ctl("position");
    std::this_thread::sleep_for(1s);
    test::SaveScreen("mpris_playing_mint");

    EXPECT_EQ(Shell("gdbus call --session --dest org.mpris.MediaPlayer2.zorvi --object-path "
                    "/org/mpris/MediaPlayer2 --method org.mpris.MediaPlayer2.Raise"),
              "()");
    EXPECT_NE(Ctl("pause"), "<failed>");
    EXPECT_TRUE(WaitFor("status", "Paused"));

    kill(pid, SIGTERM);
    EXPECT_EQ(test::WaitExit(pid, 60s), 0);
    stop.pid = -1;
}
