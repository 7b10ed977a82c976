// The player's rules against a scripted audio library: play modes, skipping, seeking, volume, rows,
// playlist file.
#include "music/play_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "fake_audio_library.h"
#include "support/test_support.h"

using namespace zrv;
using zrv::test::FakeAudioLibrary;

namespace {

// One second of play in bytes, matching the fake's 200 s default length; the "0:50 / 3:20" time
// text expected below depends on the player converting at this same rate.
constexpr uint64_t kSec = 176400;

// The fake library is declared before the player, so it is built before the player that holds it
// and destroyed after it.
struct PlayerFixture {
    FakeAudioLibrary audio;
    TPlay_Frame player{audio};
    // Returned modulo the generator's argument; the table sets it to choose which row shuffle
    // picks.
    int random = 0;

    // Row i gets URL "u" i, artist "A" i and title "T" i, so row 2 is u2, A2, T2, and tests find
    // the current row by the URL the fake opened.
    explicit PlayerFixture(int rows) {
        // The lambda reads random only when it is called, so changing random after construction
        // still steers later picks; it takes random % n, so it must never be asked with n of zero.
        player.Random = [this](int n) { return random % n; };
        for (int i = 0; i < rows; ++i)
            player.AddTrack("u" + std::to_string(i), "A" + std::to_string(i),
                            "T" + std::to_string(i));
    }
    // Plays a row and lets it run for 50 s, as the track timer would see it.
    void PlayAt(int row) {
        player.PlayRow(row);
        audio.Get(player.Track)->position = 50 * kSec;
        player.TrackTimerTick();
    }
    // Returns -1 when no entry is current, so a player without a track item matches no row.
    int CurRow() { return player.TrackItem ? player.RowOf(player.TrackItem) : -1; }
};

// End is a natural finish, Fail a broken stream, and Next and Prev are the forward and back
// buttons.
enum class Act { End, Fail, Next, Prev };
enum class Outcome { Row, Replay, Rewind, Stop };

// mode is the PlayMode number, named by the table's groups: 0 repeat all, 1 repeat one, 2 shuffle,
// 3 play and stop; cur is the row playing when act happens, and random feeds the shuffle pick.
struct ModeCase {
    int rows, mode, cur;
    Act act;
    int random;
    Outcome outcome;
    int row; // for Outcome::Row
};

class PlayModeTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PlayModeTable, FollowsTheRules) {
    const ModeCase c = GetParam();
    PlayerFixture f(c.rows);
    f.player.PlayMode = c.mode;
    f.random = c.random;
    f.PlayAt(c.cur);
    // The handle and open count from before the act let Replay and Rewind prove that no new stream
    // was opened.
    TAudioHandle before = f.player.Track;
    size_t opens = f.audio.opened.size();
    // Cleared so that only a seek made by the act itself counts.
    f.audio.seeks.clear();
    if (c.act == Act::End) {
        f.audio.EndAll();
        // Only the timer tick notices the end or the failure; without the tick the player would
        // not react.
        f.player.TrackTimerTick();
    } else if (c.act == Act::Fail) {
        f.audio.FailAll("connection dropped");
        f.player.TrackTimerTick();
    } else if (c.act == Act::Next) {
        f.player.ForwardClick();
    } else {
        f.player.RewindClick();
    }
    switch (c.outcome) {
    case Outcome::Row:
        // Row means exactly one new stream was opened, for the expected row, and that stream is
        // the one playing.
        ASSERT_EQ(f.audio.opened.size(), opens + 1);
        EXPECT_EQ(f.audio.opened.back(), "u" + std::to_string(c.row));
        EXPECT_EQ(f.CurRow(), c.row);
        EXPECT_EQ(f.audio.Playing(), "u" + std::to_string(c.row));
        break;
    case Outcome::Replay: // the same stream from the start, playing again
    case Outcome::Rewind: // the same stream, moved to the start
        EXPECT_EQ(f.audio.opened.size(), opens);
        EXPECT_EQ(f.player.Track, before);
        ASSERT_FALSE(f.audio.seeks.empty());
        EXPECT_EQ(f.audio.seeks.back(), 0u);
        EXPECT_EQ(f.audio.Playing(), "u" + std::to_string(c.cur));
        break;
    // Stop means no handle is left, nothing new was opened, and the play/pause button shows its
    // first image again.
    case Outcome::Stop:
        EXPECT_EQ(f.player.Track, 0u);
        EXPECT_EQ(f.audio.opened.size(), opens);
        EXPECT_EQ(f.player.PlayPauseImage, 0);
        break;
    }
}

// Shuffle trace with three rows and cur 1: random 0 gives 0 % n = 0, which becomes row 0; random 1
// lands on 1, which is not below cur, so it moves up to 2.
INSTANTIATE_TEST_SUITE_P(Player, PlayModeTable,
                         ::testing::Values(
                             // one row
                             ModeCase{1, 0, 0, Act::End, 0, Outcome::Replay, 0},
                             ModeCase{1, 1, 0, Act::End, 0, Outcome::Replay, 0},
                             ModeCase{1, 2, 0, Act::End, 0, Outcome::Replay, 0},
                             ModeCase{1, 3, 0, Act::End, 0, Outcome::Stop, 0},
                             ModeCase{1, 0, 0, Act::Next, 0, Outcome::Rewind, 0},
                             ModeCase{1, 2, 0, Act::Next, 0, Outcome::Rewind, 0},
                             ModeCase{1, 3, 0, Act::Next, 0, Outcome::Row, 0}, // restarts it
                             ModeCase{1, 1, 0, Act::Prev, 0, Outcome::Rewind, 0},
                             // repeat all
                             ModeCase{3, 0, 0, Act::End, 0, Outcome::Row, 1},
                             ModeCase{3, 0, 2, Act::End, 0, Outcome::Row, 0},
                             ModeCase{3, 0, 2, Act::Next, 0, Outcome::Row, 0},
                             ModeCase{3, 0, 0, Act::Prev, 0, Outcome::Row, 2},
                             ModeCase{3, 0, 2, Act::Prev, 0, Outcome::Row, 1},
                             // repeat one: only the natural end repeats, the buttons still move
                             ModeCase{3, 1, 1, Act::End, 0, Outcome::Replay, 1},
                             ModeCase{3, 1, 1, Act::Next, 0, Outcome::Row, 2},
                             // shuffle skips the current row: r >= cur moves up by one
                             ModeCase{3, 2, 1, Act::End, 0, Outcome::Row, 0},
                             ModeCase{3, 2, 1, Act::End, 1, Outcome::Row, 2},
                             ModeCase{3, 2, 0, Act::Next, 0, Outcome::Row, 1},
                             ModeCase{2, 2, 1, Act::Prev, 0, Outcome::Row, 0},
                             // play and stop
                             ModeCase{3, 3, 1, Act::End, 0, Outcome::Row, 2},
                             ModeCase{3, 3, 2, Act::End, 0, Outcome::Stop, 0},
                             ModeCase{3, 3, 2, Act::Next, 0, Outcome::Row, 0},
                             ModeCase{3, 3, 0, Act::Prev, 0, Outcome::Row, 2},
                             // a broken stream goes on as an end would, but never replays itself
                             ModeCase{1, 0, 0, Act::Fail, 0, Outcome::Stop, 0},
                             ModeCase{1, 2, 0, Act::Fail, 0, Outcome::Stop, 0},
                             ModeCase{3, 1, 1, Act::Fail, 0, Outcome::Stop, 0},
                             ModeCase{3, 0, 0, Act::Fail, 0, Outcome::Row, 1},
                             ModeCase{3, 0, 2, Act::Fail, 0, Outcome::Row, 0},
                             ModeCase{3, 2, 1, Act::Fail, 1, Outcome::Row, 2},
                             ModeCase{3, 3, 1, Act::Fail, 0, Outcome::Row, 2},
                             ModeCase{3, 3, 2, Act::Fail, 0, Outcome::Stop, 0}));

// With the network gone every track breaks off: the player stops after one round instead of
// cycling for ever, and a track that plays to its end starts the count again.
TEST(Player, StopsOnceEveryRowBrokeOffInARow) {
    // Expected opens are u0, u1, u2, u0, u1, five in all; after u1's normal end, failures on u2,
    // u0 and u1 make three in a row, one per row, and the third failure stops without opening
    // again.
    PlayerFixture f(3);
    f.PlayAt(0);
    f.audio.FailAll("x");
    f.player.TrackTimerTick(); // u0 broke: on to u1
    f.audio.EndAll();
    f.player.TrackTimerTick(); // u1 ended normally: on to u2
    for (int row : {2, 0, 1}) {
        EXPECT_EQ(f.audio.Playing(), "u" + std::to_string(row));
        f.audio.FailAll("x");
        f.player.TrackTimerTick();
    }
    EXPECT_EQ(f.player.Track, 0u);
    EXPECT_EQ(f.audio.opened.size(), 5u);
}

// With the real generator, 300 forward presses from row 0 must never stay on the row just played
// and must reach all five rows.
TEST(Player, ShuffleNeverRepeatsTheCurrentRow) {
    PlayerFixture f(5);
    f.player.Random = nullptr; // the real generator
    f.player.PlayMode = pmShuffle;
    f.player.PlayRow(0);
    int last = 0;
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) {
        f.player.ForwardClick();
        int row = f.CurRow();
        ASSERT_NE(row, last);
        seen.insert(row);
        last = row;
    }
    EXPECT_EQ(seen.size(), 5u);
}

TEST(Player, PlayPauseStartsRowZeroAndToggles) {
    // With no rows, play/pause opens nothing.
    PlayerFixture empty(0);
    empty.player.PlayPauseClick();
    EXPECT_TRUE(empty.audio.opened.empty());

    PlayerFixture f(3);
    f.PlayAt(2);
    f.player.StopClick();
    EXPECT_EQ(f.CurRow(), 2); // stop keeps the current entry
    // After a stop, play/pause starts row 0 rather than the stopped row 2, and the button switches
    // to its playing image.
    f.player.PlayPauseClick();
    EXPECT_EQ(f.audio.opened.back(), "u0");
    EXPECT_EQ(f.player.PlayPauseImage, 1);
    f.player.PlayPauseClick();
    EXPECT_TRUE(f.player.TrackPause);
    EXPECT_EQ(f.audio.Get(f.player.Track)->state, TChannelState::Paused);
    EXPECT_EQ(f.player.PlayPauseImage, 0);
    int before = f.player.TitleOffset;
    f.player.TitleTick(); // the title stands still while paused
    EXPECT_EQ(f.player.TitleOffset, before);
    f.player.PlayPauseClick();
    EXPECT_EQ(f.audio.Get(f.player.Track)->state, TChannelState::Playing);
}

TEST(Player, OnceTheSpectrumTicksItMovesTheTitleAtTheTitleTimersSpeed) {
    PlayerFixture f(1);
    EXPECT_TRUE(f.player.TitleTimer.enabled());
    f.PlayAt(0);
    EXPECT_TRUE(f.player.TimerSpectre.enabled());
    EXPECT_FALSE(f.player.TitleTimer.enabled()); // one wake-up for both
    const int before = f.player.TitleOffset;
    for (int i = 0; i < 30; ++i)
        f.player.SpectrumTick(); // 30 x 33 ms = 990 ms = 33 title steps of 30 ms
    EXPECT_EQ(f.player.TitleOffset, before - 33);
    f.player.PlayPauseClick();
    for (int i = 0; i < 10; ++i)
        f.player.SpectrumTick();
    EXPECT_EQ(f.player.TitleOffset, before - 33); // paused: the title stands
}

TEST(Player, SeekBarMovesTheStreamOnlyBeyondOneSecond) {
    PlayerFixture f(1);
    f.PlayAt(0); // the timer put the bar at 50 s
    EXPECT_TRUE(f.audio.seeks.empty());
    EXPECT_EQ(f.player.TimeText, "0:50 / 3:20");
    // Half a second from the 50 s the bar already shows is under the one-second threshold and
    // makes no seek; 52 s is two seconds away and seeks to exactly that byte.
    f.player.SetSeekPosition(uint32_t(50 * kSec + kSec / 2));
    EXPECT_TRUE(f.audio.seeks.empty());
    f.player.SetSeekPosition(uint32_t(52 * kSec));
    ASSERT_EQ(f.audio.seeks.size(), 1u);
    EXPECT_EQ(f.audio.seeks[0], 52 * kSec);
    EXPECT_EQ(f.player.TimeText, "0:52 / 3:20");
}

TEST(Player, MuteRemembersTheVolume) {
    PlayerFixture f(1);
    f.PlayAt(0);
    // The volume is a percentage, so 37 reaches the stream as 0.37.
    f.player.SetVolumePosition(37);
    EXPECT_FLOAT_EQ(f.audio.Get(f.player.Track)->volume, 0.37f);
    f.player.MuteClick();
    EXPECT_EQ(f.player.Volume, 0);
    EXPECT_EQ(f.player.MuteImage, 1);
    EXPECT_FLOAT_EQ(f.audio.Get(f.player.Track)->volume, 0.0f);
    f.player.MuteClick();
    EXPECT_EQ(f.player.Volume, 37);
    EXPECT_EQ(f.player.MuteImage, 0);
    // The mute image follows a volume of zero even when it is set through the bar rather than the
    // mute button.
    f.player.SetVolumePosition(0);
    EXPECT_EQ(f.player.MuteImage, 1);
    f.player.SetVolumePosition(5);
    EXPECT_EQ(f.player.MuteImage, 0);
}

TEST(Player, RemovingAnyRowLetsThePlayingTrackFinishThenStop) {
    PlayerFixture f(3);
    f.PlayAt(1);
    // Row 2 is removed, not the playing row 1, yet the test expects the current track to play to
    // its end, then stop, and Forward to do nothing afterwards.
    f.player.FocusedItem = f.player.RowItem(2);
    f.player.DeleteFocused();
    EXPECT_EQ(f.player.RowCount(), 2);
    EXPECT_EQ(f.audio.Playing(), "u1");
    f.audio.EndAll();
    f.player.TrackTimerTick();
    EXPECT_EQ(f.player.Track, 0u);
    f.player.ForwardClick(); // nothing is current any more
    EXPECT_EQ(f.player.Track, 0u);
}

TEST(Player, BadUrlIsReportedForPlaylistEntriesOnly) {
    PlayerFixture f(0);
    // This row's URL does not open, so onBadURL gets its row number and title; PlayTrack with the
    // same URL, outside the playlist, reports nothing and leaves no current item.
    f.player.AddTrack("", "Artist", "Song");
    std::vector<std::pair<int, std::string>> bad;
    f.player.onBadURL = [&](void*, const TVKAudioTrack& t, int n) { bad.push_back({n, t.Title}); };
    f.player.PlayRow(0);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0], std::make_pair(0, std::string("Song")));
    f.player.PlayTrack("", "X", "Y");
    EXPECT_EQ(bad.size(), 1u);
    EXPECT_EQ(f.player.TrackItem, nullptr);
}

TEST(Player, UpdateTrackReplacesOrMarksNotFound) {
    PlayerFixture f(3);
    f.audio.failing.insert("u0");
    std::vector<int> bad;
    f.player.onBadURL = [&](void*, const TVKAudioTrack&, int n) { bad.push_back(n); };
    f.player.PlayRow(0);
    ASSERT_EQ(bad, std::vector<int>{0});

    TVKAudioTrack found;
    found.URL = "fresh";
    found.Artist = "VK Artist";
    found.Title = "VK Title";
    // A found track replaces the row's URL and names, and it plays at once.
    f.player.UpdateTrack(0, found);
    EXPECT_EQ(f.player.RowCaption(0), "VK Artist - VK Title");
    EXPECT_EQ(f.audio.Playing(), "fresh");

    f.audio.failing.insert("u1");
    f.player.PlayRow(1);
    TVKAudioTrack none;
    // An empty track marks row 1 not found, adds the suffix to its caption and moves play on to
    // row 2.
    f.player.UpdateTrack(1, none);
    EXPECT_EQ(f.player.RowCaption(1), "A1 - T1 (не найден)");
    EXPECT_EQ(f.audio.Playing(), "u2"); // moved on to the next row
    f.player.UpdateTrack(99, found);    // no such entry
    EXPECT_EQ(f.audio.Playing(), "u2");
}

TEST(Player, UnchangedUrlCountsAsNotFound) {
    PlayerFixture f(2);
    f.audio.failing.insert("u0");
    int bad = 0;
    f.player.onBadURL = [&](void*, const TVKAudioTrack& t, int n) {
        ++bad;
        if (bad < 5) f.player.UpdateTrack(n, t); // the finder hands the same track back
    };
    f.player.PlayRow(0);
    // The handler could call back up to four times, but a track handed back with an unchanged URL
    // is marked NotFound at once, so onBadURL runs only once and play moves on to u1.
    EXPECT_EQ(bad, 1);
    EXPECT_TRUE(f.player.RowItem(0)->track.NotFound);
    EXPECT_EQ(f.audio.Playing(), "u1");
}

TEST(Player, SkippingStopsWhenEveryRowIsNotFound) {
    // Checked in every one of the four modes.
    for (int mode = 0; mode < 4; ++mode) {
        PlayerFixture f(3);
        f.player.PlayMode = mode;
        // Empty tracks mark all three rows not found before anything plays.
        for (int i = 0; i < 3; ++i)
            f.player.UpdateTrack(i, TVKAudioTrack{});
        // Cleared so that only opens caused by PlayRow and the buttons count; none is expected.
        f.audio.opened.clear();
        f.player.PlayRow(1);
        f.player.ForwardClick();
        f.player.RewindClick();
        EXPECT_EQ(f.player.Track, 0u) << mode;
        EXPECT_TRUE(f.audio.opened.empty()) << mode;
    }
}

TEST(Player, ShuffleSkipsDeadRowsEvenWhenUnlucky) {
    PlayerFixture f(3);
    f.player.PlayMode = pmShuffle; // the fixture's generator always says 0
    // Rows 0 and 1 are marked not found and every shuffle pick returns 0, yet u2 must end up
    // playing.
    f.player.UpdateTrack(0, TVKAudioTrack{});
    f.player.UpdateTrack(1, TVKAudioTrack{});
    EXPECT_EQ(f.audio.Playing(), "u2");
}

TEST(Player, DraggedRowsMoveButTheFileKeepsAddingOrder) {
    zrv::test::TempHome home;
    PlayerFixture f(4); // rows A0 A1 A2 A3
    f.player.RowItem(1)->selected = true;
    f.player.RowItem(3)->selected = true;
    // The selected rows go to the top in their own order, A1 then A3, and the rows that stay keep
    // their order behind them.
    f.player.MoveSelectedRows(0);
    std::vector<std::string> caps;
    for (int i = 0; i < 4; ++i)
        caps.push_back(f.player.RowCaption(i).substr(0, 2));
    EXPECT_EQ(caps, (std::vector<std::string>{"A1", "A3", "A0", "A2"}));
    EXPECT_EQ(f.player.TrackItem, f.player.RowItem(1)); // the last moved entry

    // A drop onto a moving row lands before the next row that stays.
    f.player.RowItem(1)->selected = false; // now A1 and A0 move, dropped onto A1
    f.player.RowItem(2)->selected = true;
    f.player.MoveSelectedRows(0);
    caps.clear();
    for (int i = 0; i < 4; ++i)
        caps.push_back(f.player.RowCaption(i).substr(0, 2));
    EXPECT_EQ(caps, (std::vector<std::string>{"A1", "A0", "A3", "A2"}));

    // The saved file and the player loaded from it list A0 to A3 in adding order, not in the
    // dragged display order.
    std::string file = home.file("playlist.jso");
    ASSERT_TRUE(f.player.SavePlaylist(file));
    TPlay_Frame other(f.audio);
    other.LoadPlaylist(file);
    ASSERT_EQ(other.RowCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(other.RowItem(i)->track.Artist, "A" + std::to_string(i));
}

TEST(Player, PlaylistFileRoundTripsInAscii) {
    zrv::test::TempHome home;
    FakeAudioLibrary audio;
    TPlay_Frame p(audio);
    // The fields in order are ID, Duration, URL, Title, Artist and NotFound, as the checks after
    // reloading show.
    TVKAudioTrack full{"-12_34", 215, "http://x/a.mp3", "Песня", "Кино", false};
    p.AddTrackFull(full);
    p.AddTrack("", "Only", "Names");
    p.UpdateTrack(1, TVKAudioTrack{}); // marked not found; not stored
    std::string file = home.file("playlist.jso");
    ASSERT_TRUE(p.SavePlaylist(file));
    std::string text = zrv::test::ReadFile(file);
    // Each byte is below 0x80, so the Cyrillic names must be escaped in the file and still read
    // back unchanged.
    for (unsigned char c : text)
        ASSERT_LT(c, 0x80);
    // The not-found row is stored with only its artist and title, and the reload below finds it
    // without the not-found mark.
    EXPECT_NE(text.find(R"({"Artist":"Only","Title":"Names"})"), std::string::npos) << text;

    TPlay_Frame q(audio);
    // q already has one row; loading replaces it, leaving two rows, but numbering goes on, so the
    // first loaded entry gets index 1 while a fresh player starts at 0.
    q.AddTrack("x", "y", "z"); // entries loaded into a used player continue its numbering
    q.LoadPlaylist(file);
    ASSERT_EQ(q.RowCount(), 2);
    EXPECT_EQ(q.RowItem(0)->index, 1);
    EXPECT_EQ(q.RowItem(0)->track.Title, "Песня");
    EXPECT_EQ(q.RowItem(0)->track.Artist, "Кино");
    EXPECT_EQ(q.RowItem(0)->track.ID, "-12_34");
    EXPECT_EQ(q.RowItem(0)->track.Duration, 215);
    EXPECT_EQ(q.RowItem(0)->track.URL, "http://x/a.mp3");
    EXPECT_FALSE(q.RowItem(1)->track.NotFound);
    EXPECT_EQ(q.RowCaption(1), "Only - Names");

    TPlay_Frame fresh(audio);
    fresh.LoadPlaylist(file);
    EXPECT_EQ(fresh.RowItem(0)->index, 0);
    EXPECT_EQ(fresh.RowItem(1)->index, 1);
}

TEST(Player, UnusablePlaylistFilesGiveAnEmptyList) {
    zrv::test::TempHome home;
    FakeAudioLibrary audio;
    std::string file = home.file("playlist.jso");
    // setAside tells whether the file is expected to be copied unchanged to file.bad.
    struct Case {
        const char* text;
        bool setAside;
        int rows;
    } cases[] = {
        {"not json", true, 0},
        {R"({"playlist":{"Artist":"a"}})", true, 0},
        {R"([1,2])", true, 0},
        {R"({"playlist":[1,"x",{"Artist":"a"},null]})", false, 1},
    };
    // Text that is not JSON, a playlist that is not an array and a bare top-level array are set
    // aside and give no rows; an array with junk entries keeps its one object and is not set
    // aside. Each case loads into a player that already had a row, so loading replaces it.
    for (const Case& c : cases) {
        // Removes the previous case's copy, so the comparison sees only this case's copy.
        std::remove((file + ".bad").c_str());
        zrv::test::WriteFile(file, c.text);
        TPlay_Frame p(audio);
        p.AddTrack("u", "a", "t");
        p.LoadPlaylist(file);
        EXPECT_EQ(p.RowCount(), c.rows) << c.text;
        EXPECT_EQ(zrv::test::ReadFile(file + ".bad") == c.text, c.setAside) << c.text;
    }
    TPlay_Frame p(audio);
    p.LoadPlaylist(home.file("missing.jso"));
    EXPECT_EQ(p.RowCount(), 0);
}

TEST(Player, ReadAudioTrackFillsDefaults) {
    TVKAudioTrack t{"1_2", 9, "u", "t", "a", true};
    ReadAudioTrack(Json::array(), t); // not an object: untouched
    EXPECT_EQ(t.ID, "1_2");
    // An object resets each field it lacks to empty or zero and ignores keys it does not know.
    ReadAudioTrack(Json{{"Artist", "X"}, {"Extra", 1}}, t);
    EXPECT_EQ(t.Artist, "X");
    EXPECT_EQ(t.Title, "");
    EXPECT_EQ(t.ID, "");
    EXPECT_EQ(t.URL, "");
    EXPECT_EQ(t.Duration, 0);
}

TEST(Player, FormatPlayTime) {
    struct {
        double s;
        const char* text;
    } cases[] = {{0, "0:00"},         {59.4, "0:59"},    {59.5, "1:00"},
                 {60.5, "1:00"},      {600, "10:00"},    {3725, "1:02:05"},
                 {3599.5, "1:00:00"}, {3598.5, "59:58"}, {36000, "10:00:00"}};
    // Halves round to even: 59.5 and 60.5 both show 1:00, 3598.5 shows 59:58, and 3599.5 rounds up
    // into the hour.
    for (auto& c : cases)
        EXPECT_EQ(FormatPlayTime(c.s), c.text) << c.s;
}

TEST(Player, TitleCopiesWrap) {
    struct {
        int w, W, offset, wantOffset, wantSecond;
    } cases[] = {
        {50, 100, -1, 99, -1},    // narrow title: cycles within the box
        {50, 100, 130, 30, -70},  //
        {200, 100, -1, 224, -1},  // wide title: a gap of a quarter box
        {200, 100, 230, 5, -220}, //
    };
    // The offset wraps into one period and the second copy sits at offset minus period; the period
    // is W for a narrow title and w plus a quarter of W for a wide one, so 200 + 25 = 225, 230
    // becomes 5, and the second copy is at 5 - 225 = -220.
    for (auto& c : cases) {
        int off = c.offset;
        EXPECT_EQ(TitleSecondX(c.w, c.W, off), c.wantSecond);
        EXPECT_EQ(off, c.wantOffset);
    }
}

TEST(Player, ModeHintsFollowTheButton) {
    PlayerFixture f(0);
    EXPECT_EQ(f.player.RepeatHint, kStartPlayModeHint);
    // From the start mode one backward press gives 3, and two forward presses then reach 1.
    f.player.RepeatMouseDown(false);
    EXPECT_EQ(f.player.PlayMode, 3);
    EXPECT_EQ(f.player.RepeatHint, kPlayModeHints[3]);
    f.player.RepeatMouseDown(true);
    f.player.RepeatMouseDown(true);
    EXPECT_EQ(f.player.PlayMode, 1);
    EXPECT_NE(f.player.RepeatHint.find("<b>'Повторять один трек'</b>\nна"), std::string::npos);
}

TEST(Player, ContextMenuActsOnTheFocusedRow) {
    PlayerFixture f(2);
    std::string clip, dl;
    f.player.SetClipboardText = [&](const std::string& s) { clip = s; };
    f.player.onDownload = [&](void*, const std::string& u, const std::string& a,
                              const std::string& t) { dl = u + "|" + a + "|" + t; };
    f.player.MenuCopyLink(); // nothing focused yet
    EXPECT_EQ(clip, "");
    f.player.FocusedItem = f.player.RowItem(1);
    f.player.MenuCopyLink();
    f.player.MenuDownload();
    EXPECT_EQ(clip, "u1");
    EXPECT_EQ(dl, "u1|A1|T1");
    f.player.MenuPlay();
    EXPECT_EQ(f.audio.Playing(), "u1");
    // Clearing empties the list, so the popup is no longer allowed and no entry stays current.
    f.player.MenuClear();
    EXPECT_FALSE(f.player.PopupAllowed());
    EXPECT_EQ(f.player.TrackItem, nullptr);
}

TEST(Player, SpectrumBarsRiseAndFall) {
    PlayerFixture f(1);
    f.PlayAt(0);
    ASSERT_TRUE(f.player.Spectrum);
    TSpectrum& s = *f.player.Spectrum;
    f.audio.fft = 0.0301f; // 15 pixels
    f.player.SpectrumTick();
    EXPECT_EQ(s.FFTFallOff[0], 15);
    // Columns are two pixels wide, with the bar at x 2i and the gap at 2i + 1, and bars grow up
    // from row 22; column 3's peak line is therefore at x 6.
    EXPECT_EQ(s.Pixel(0, 22), 0x0078F0u);      // bar, bottom row
    EXPECT_EQ(s.Pixel(0, 23 - 15), 0x0078F0u); // its top
    EXPECT_EQ(s.Pixel(0, 23 - 16), 0x000000u); // above it
    EXPECT_EQ(s.Pixel(1, 22), 0x000000u);      // the gap between columns
    f.audio.fft = 1.0f;                        // capped at SpecHeight 22
    f.player.SpectrumTick();
    EXPECT_EQ(s.FFTPeacks[3], 22);
    f.player.StopClick();
    f.player.SpectrumTick(); // no stream: zeros let the bars fall
    // After the stop the zeros drop the fall-off by 10 per tick, from 22 to 12, and the peak by 1,
    // from 22 to 21.
    EXPECT_EQ(s.FFTFallOff[3], 12);
    EXPECT_EQ(s.FFTPeacks[3], 21);
    EXPECT_EQ(s.Pixel(6, 23 - 21), 0xFFFFFFu); // the peak line of column 3
}

TEST(Player, OnlyAChangedSpectrumAsksForARepaint) {
    PlayerFixture f(1);
    f.PlayAt(0);
    int repaints = 0;
    f.player.onSpectrum = [&](TPlay_Frame*) { ++repaints; };
    f.audio.fft = 0.0301f;
    f.player.SpectrumTick();
    EXPECT_EQ(repaints, 1);
    f.player.SpectrumTick(); // a steady sound: the same bars
    EXPECT_EQ(repaints, 1);
    f.audio.fft = 0.0201f; // 10 pixels: the peaks sink 1 px a tick from 15, then all holds
    for (int i = 0; i < 30; ++i)
        f.player.SpectrumTick();
    // The peaks sink from 15 to 10 one pixel a tick, which gives five changed frames, and after
    // that the bars hold.
    EXPECT_EQ(repaints, 1 + 5);
    f.player.StopClick();
    for (int i = 0; i < 40; ++i)
        f.player.SpectrumTick(); // no stream: everything falls to the floor and stays there
    const int fallen = repaints;
    f.player.SpectrumTick();
    // Once everything lies on the floor, another tick changes nothing and asks for no repaint.
    EXPECT_EQ(repaints, fallen);
    EXPECT_EQ(f.player.Spectrum->FFTPeacks[0], 0);
}

} // namespace
