// The music search's logic against a local fake catalogue: the search box's timing, suggestions,
// the artist view's tabs, the player's artist, and the album rows.
#include "music/search_music_tab_sheet.h"

#include <gtest/gtest.h>

#include "fake_catalogue.h"

using namespace zrv;
using namespace std::chrono_literals;
using zrv::test::PumpFor;
using zrv::test::PumpUntil;

namespace {

// There are two artist documents and one that also carries an album. The fake server has no
// missing.png, so that row's thumbnail never arrives.
const char* const kKinoSuggest =
    R"({"response":{"docs":[{"id":"7","image":"a1.png","artist":"Кино"},
    {"id":"8","image":"missing.png","artist":"Кино и Немцы"},
    {"id":"9","image":"a9.png","artist":"Кино","album":"Группа крови"}]}})";

// The fake catalogue is declared before the frame because the frame's three hosts are built from
// cat.base(). vkSearches records every artist name passed to onMusicByArtist.
struct SearchFixture : ::testing::Test {
    zrv::test::TempHome home;
    zrv::test::FakeCatalogue cat;
    TSearchMusicTabSheetFrame frame{TCatalogueHosts{cat.base(), cat.base(), cat.base()}};
    std::vector<std::string> vkSearches;

    SearchFixture() {
        frame.onMusicByArtist = [this](void*, const std::string& a) { vkSearches.push_back(a); };
        cat.suggest["Кино"] = kKinoSuggest;
    }
    TSearchMusicPopupFrame& popup() { return *frame.SearchMusicPopup_Frame; }
    TSearchMusicArtistFrame& artist() { return *frame.SearchMusicArtist_Frame; }
    // One keystroke is a text change followed by its key-up.
    void Type(const std::string& text) {
        frame.EdAudioSearchChange(text);
        frame.EdAudioSearchKeyUp();
    }
};

// Key sequences and the state of the box after them, without waiting for the timer.
TEST(SearchBox, KeysDriveTheDelayTimer) {
    // texts is replayed in order. timer, clear and current are the expected delay timer, clear
    // button and last searched text.
    struct Case {
        const char* name;
        std::vector<std::string> texts; // each followed by its key-up
        bool timer, clear;
        std::string current;
    };
    const Case cases[] = {
        {"a letter starts the timer", {"К"}, true, true, "К"},
        {"emptying stops it and hides the clear button", {"К", ""}, false, false, ""},
        {"a key that changes nothing starts nothing", {"Кино", "Кино"}, true, true, "Кино"},
    };
    zrv::test::TempHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no hosts and no main-loop pumping, only the state of the box is checked.
        TSearchMusicTabSheetFrame f{TCatalogueHosts{}};
        for (const auto& t : c.texts) {
            f.EdAudioSearchChange(t);
            f.EdAudioSearchKeyUp();
        }
        EXPECT_EQ(f.DelaySearchTimer.enabled(), c.timer);
        EXPECT_EQ(f.ClearVisible, c.clear);
        EXPECT_EQ(f.CurrentSearch, c.current);
    }
    // Once searched, a key that leaves the text as searched (an arrow) starts no timer.
    TSearchMusicTabSheetFrame f{TCatalogueHosts{}};
    f.EdAudioSearchChange("Кино");
    f.EdAudioSearchKeyUp();
    // Switching the timer off stands for the search having run; the next key-up with the same text
    // must leave it off.
    f.DelaySearchTimer.setEnabled(false);
    f.EdAudioSearchKeyUp();
    EXPECT_FALSE(f.DelaySearchTimer.enabled());
}

TEST_F(SearchFixture, QuickKeysSendOneRequestHalfASecondAfterTheLast) {
    // Each keystroke 150 ms apart restarts the delay, so only the last text reaches the catalogue.
    Type("К");
    PumpFor(150ms);
    Type("Ки");
    PumpFor(150ms);
    Type("Кино");
    const auto lastKey = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return popup().Visible; }));
    PumpFor(200ms);
    ASSERT_EQ(cat.Log().front(), "auto:Кино");
    EXPECT_EQ(cat.Count("auto:"), 1);
    // The single request comes about half a second after the last key; 490 ms leaves a margin for
    // timer granularity.
    EXPECT_GE(cat.autoTimes.front() - lastKey, 490ms);
    EXPECT_FALSE(artist().Visible);
    // Both headers quote the searched text.
    EXPECT_EQ(popup().ArtistsHeader, "Исполнители \"Кино\"");
    EXPECT_EQ(popup().TracksHeader, "Композиции \"Кино\"");
    // Artists only, in answer order; the album suggestion is not listed.
    ASSERT_EQ(popup().Rows.size(), 2u);
    EXPECT_EQ(popup().Rows[1]->name, "Кино и Немцы");
    EXPECT_TRUE(popup().ArtistPanelVisible);
    EXPECT_FALSE(popup().NotFoundVisible);
    // The first artist's thumbnail is scaled to 32 pixels wide from the /serve/34s/ image,
    // requested exactly once.
    ASSERT_TRUE(PumpUntil([&] { return popup().Rows[0]->thumb != nullptr; }));
    EXPECT_EQ(gdk_pixbuf_get_width(popup().Rows[0]->thumb.get()), 32);
    PumpFor(100ms);
    EXPECT_EQ(popup().Rows[1]->thumb, nullptr); // its picture is missing on the server
    EXPECT_EQ(cat.Count("img:/serve/34s/a1.png"), 1);
}

TEST_F(SearchFixture, EnterSearchesVkAndNotTheCatalogue) {
    frame.EdAudioSearchChange("Кино");
    // KeyPress(true) is Enter and is swallowed; any other key is not.
    EXPECT_TRUE(frame.EdAudioSearchKeyPress(true)); // swallowed before its key-up
    EXPECT_FALSE(frame.EdAudioSearchKeyPress(false));
    frame.EdAudioSearchKeyUp();
    frame.DelaySearchTimer.setEnabled(false); // the key-up of Enter itself
    // After the wait, only the VK search has run, with the box's text; the catalogue got no
    // request and no popup showed.
    PumpFor(700ms);
    EXPECT_EQ(vkSearches, std::vector<std::string>{"Кино"});
    EXPECT_EQ(cat.Count("auto:"), 0);
    EXPECT_FALSE(popup().Visible);
}

TEST_F(SearchFixture, WhatTheAnswerHoldsDecidesWhatShows) {
    struct Case {
        const char* name;
        std::string answer;
        bool visible, notFound;
    };
    // Each case is a raw answer and whether the popup shows, and whether it shows as nothing
    // found.
    const Case cases[] = {
        {"no artist: nothing found, with the VK button", R"({"response":{"docs":[]}})", true, true},
        {"only an album: nothing found", R"({"response":{"docs":[{"artist":"X","album":"Y"}]}})",
         true, true},
        {"not JSON: nothing shows", "<html>error</html>", false, false},
        {"no docs: nothing shows", R"({"response":{}})", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        popup().Hide();
        cat.suggest["q"] = c.answer;
        // The padded query is trimmed, so all four requests are logged as auto:q.
        popup().Find("  q ");
        // The wait ends once the popup has stored this exact answer, so each case reads its own
        // result.
        PumpUntil([&] { return popup().lastfmText == c.answer; });
        PumpFor(50ms);
        EXPECT_EQ(popup().Visible, c.visible);
        EXPECT_EQ(popup().Visible && popup().NotFoundVisible, c.notFound);
        EXPECT_FALSE(popup().Visible && popup().ArtistPanelVisible);
    }
    EXPECT_EQ(cat.Count("auto:q"), 4); // trimmed
    // The VK button searches whatever the box holds: first the empty box, then "Кин".
    popup().VKSearchClick();
    frame.EdAudioSearchChange("Кин");
    popup().VKSearchClick();
    EXPECT_EQ(vkSearches, (std::vector<std::string>{"", "Кин"}));
}

TEST_F(SearchFixture, ThumbnailsInEveryFormatTheCatalogueServes) {
    struct Case {
        const char* file;
        std::string bytes;
        bool shown;
    };
    const Case cases[] = {{"t.jpg", zrv::test::Picture("jpeg"), true},
                          {"t.gif", zrv::test::Picture("gif"), true},
                          {"t.png", zrv::test::Picture("png"), true},
                          {"t.bin", "not a picture", false}};
    // Builds one document per file, with its artist and image named after the file, joined by
    // commas after the first.
    std::string docs;
    for (const Case& c : cases) {
        cat.images[c.file] = c.bytes;
        docs += std::string(docs.empty() ? "" : ",") + R"({"id":"1","artist":")" + c.file +
                R"(","image":")" + c.file + R"("})";
    }
    cat.suggest["pics"] = R"({"response":{"docs":[)" + docs + "]}}";
    popup().Find("pics");
    ASSERT_TRUE(PumpUntil([&] { return popup().Visible; }));
    // Each of the four image files is requested once before the rows are checked.
    ASSERT_TRUE(PumpUntil([&] { return cat.Count("img:") == 4; }));
    PumpFor(200ms);
    ASSERT_EQ(popup().Rows.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].file);
        // Rows keep answer order, so row i belongs to cases[i]; only bytes that decode as a
        // picture give a thumbnail.
        EXPECT_EQ(popup().Rows[i]->thumb != nullptr, cases[i].shown);
    }
}

TEST(SearchPopup, AFailedRequestShowsNothing) {
    zrv::test::TempHome home;
    // A port with nothing listening makes the request fail.
    const std::string closed = "http://127.0.0.1:" + std::to_string(zrv::test::ClosedPort());
    TSearchMusicPopupFrame p(closed, closed);
    bool changedVisible = false;
    // Records whether any change notification ever saw the popup visible.
    p.onChange = [&](TSearchMusicPopupFrame* s) { changedVisible |= s->Visible; };
    p.Find("Кино");
    PumpFor(500ms);
    EXPECT_FALSE(changedVisible);
    EXPECT_TRUE(p.lastfmText.empty());
}

TEST_F(SearchFixture, ANewerSearchDropsTheAnswerOfAnOlderOne) {
    cat.suggest["old"] = R"({"response":{"docs":[{"id":"1","image":"a1.png","artist":"Old"}]}})";
    // The old answer is held back 400 ms and the new search starts once the old request has
    // arrived, so the stale answer lands after the new one and must be dropped.
    cat.delays["old"] = 400;
    cat.suggest["new"] = R"({"response":{"docs":[{"id":"2","artist":"New"}]}})";
    popup().Find("old");
    PumpUntil([&] { return cat.Count("auto:old") == 1; });
    popup().Find("new");
    ASSERT_TRUE(PumpUntil([&] { return popup().Visible; }));
    PumpFor(700ms); // the old answer has come and gone
    ASSERT_EQ(popup().Rows.size(), 1u);
    EXPECT_EQ(popup().Rows[0]->name, "New");
    // The header names the newer query.
    EXPECT_EQ(popup().ArtistsHeader, "Исполнители \"new\"");
}

TEST_F(SearchFixture, ChoosingASuggestionShowsTheArtistOnTheLastTab) {
    popup().Find("Кино");
    ASSERT_TRUE(PumpUntil([&] { return popup().Visible; }));
    // Choosing the first suggestion hides the popup, puts the artist in the box and opens the
    // artist view on id 7. The shown name carries a trailing space.
    popup().ArtistClick(0);
    EXPECT_FALSE(popup().Visible);
    EXPECT_EQ(frame.EdAudioSearch, "Кино");
    EXPECT_TRUE(artist().Visible);
    EXPECT_EQ(artist().ArtistName, "Кино ");
    EXPECT_EQ(artist().CurrentArtistID, "7");
    // The biography first: loading, then the text.
    EXPECT_TRUE(artist().InfoFrame->LoadingVisible);
    ASSERT_TRUE(PumpUntil([&] { return artist().InfoFrame->TextVisible; }));
    EXPECT_NE(artist().InfoFrame->Text.find("Основана в 1981 году."), std::string::npos)
        << artist().InfoFrame->Text;
    ASSERT_TRUE(PumpUntil([&] { return artist().Picture != nullptr; }));
    // The artist picture comes from the /serve/126s/ image.
    EXPECT_EQ(cat.Count("img:/serve/126s/a1.png"), 1);

    // The albums tab; the next artist opens on it.
    artist().AlbumsTabClick();
    EXPECT_TRUE(artist().DiscographyFrame->Visible);
    EXPECT_FALSE(artist().InfoFrame->Visible);
    // Six albums arrive, over the three albums requests counted below.
    ASSERT_TRUE(PumpUntil([&] { return artist().DiscographyFrame->View->Count() == 6; }));
    artist().AlbumsTabClick(); // already there: no new request
    popup().Find("Кино");
    ASSERT_TRUE(PumpUntil([&] { return popup().Visible; }));
    // The second artist opens straight on the albums tab. It asks for its first albums page, and
    // the biography is not fetched again.
    popup().ArtistClick(1);
    EXPECT_EQ(frame.EdAudioSearch, "Кино и Немцы");
    EXPECT_EQ(artist().CurTab, matAlbums);
    EXPECT_EQ(artist().Picture, nullptr); // white until its picture comes (it never does)
    ASSERT_TRUE(PumpUntil([&] { return cat.Count("albums:Кино и Немцы:1") == 1; }));
    EXPECT_EQ(cat.Count("wiki:"), 1);
    EXPECT_EQ(cat.Count("albums:Кино:"), 3);

    // The tracks button hands the current artist to the VK search.
    artist().TracksClick();
    EXPECT_EQ(vkSearches, std::vector<std::string>{"Кино и Немцы"});
}

TEST_F(SearchFixture, ThePlayersArtistLoadsOnceAndDecoded) {
    // The artist page carries a record with name and picture, plus the biography between the wiki
    // div and its closing comment.
    cat.wiki = "<html><script>LFM.set(\"ParentResource\", "
               "{\"type\":\"artist\",\"name\":\"AC&DC\",\"image\":{\"largesquare\":"
               "\"http://img.test/126s/kino.jpg\"}});</script>"
               "<div id=\"wiki\"><p>Hard<br/>rock</p></div><!-- #wiki --></html>";
    Type("Ки");
    // The player's artist arrives HTML-escaped and is decoded. Taking it stops the timer started
    // by typing and replaces both the box and the current search.
    frame.doVKNewTrack("AC&amp;DC", "T.N.T.");
    EXPECT_FALSE(frame.DelaySearchTimer.enabled());
    EXPECT_EQ(frame.EdAudioSearch, "AC&DC");
    EXPECT_EQ(frame.CurrentSearch, "AC&DC");
    EXPECT_TRUE(artist().Visible);
    // The artist view shows its loading name until the page is parsed.
    EXPECT_EQ(artist().ArtistName, "Загрузка...");
    EXPECT_FALSE(artist().InfoFrame->Visible);
    ASSERT_TRUE(PumpUntil([&] { return artist().InfoFrame->Visible; }));
    EXPECT_EQ(artist().ArtistName, "AC&DC ");
    // The <br/> in the biography becomes CRLF and the paragraph tags are dropped.
    EXPECT_EQ(artist().InfoFrame->Text, "Hard\r\nrock");
    ASSERT_TRUE(PumpUntil([&] { return artist().Picture != nullptr; }));
    EXPECT_EQ(gdk_pixbuf_get_width(artist().Picture.get()), 126);

    // A second track by the same artist requests nothing new.
    frame.doVKNewTrack("AC&DC", "Thunderstruck");
    PumpFor(300ms);
    EXPECT_EQ(cat.Count("wiki:"), 1); // the biography came with the artist page
    EXPECT_EQ(cat.Count("auto:"), 0);
}

TEST_F(SearchFixture, AnArtistPageWithoutTheRecordKeepsLoading) {
    // This page holds no record, so the view stays on its loading name with neither tab shown.
    cat.wiki = "<html>no record here</html>";
    frame.doVKNewTrack("Nobody", "x");
    ASSERT_TRUE(PumpUntil([&] { return cat.Count("wiki:Nobody") == 1; }));
    PumpFor(200ms);
    EXPECT_EQ(artist().ArtistName, "Загрузка...");
    EXPECT_FALSE(artist().InfoFrame->Visible);
    EXPECT_FALSE(artist().DiscographyFrame->Visible);
    // A suggestion chosen afterwards shows its tab again.
    frame.doSelectArtist("1", "Кино", "");
    EXPECT_TRUE(artist().InfoFrame->Visible);
}

TEST_F(SearchFixture, ClearEmptiesTheBoxAndHidesEverything) {
    // Suggestions still on their way stay away once the box was cleared.
    cat.delays["Кино"] = 300;
    popup().Find("Кино");
    ASSERT_TRUE(PumpUntil([&] { return cat.Count("auto:") == 1; }));
    frame.ClearAudioSBClick();
    PumpFor(600ms);
    EXPECT_FALSE(popup().Visible);
    frame.doSelectArtist("1", "Кино", "");
    // Clearing with an artist open empties the box and hides the clear button and the artist view.
    frame.ClearAudioSBClick();
    EXPECT_EQ(frame.EdAudioSearch, "");
    EXPECT_FALSE(frame.ClearVisible);
    EXPECT_FALSE(artist().Visible);
}

// --- album rows ---

std::vector<TMusicAlbum> Albums(int n) {
    // n albums titled "Album 0", "Album 1" and so on.
    std::vector<TMusicAlbum> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)].title = "Album " + std::to_string(i);
    return v;
}

std::vector<TMusicTrack> Tracks(int n) {
    // n tracks titled "T0", "T1" and so on.
    std::vector<TMusicTrack> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)].title = "T" + std::to_string(i);
    return v;
}

// A view of three albums. Track loads are recorded by row index, and commands as text with the
// album index, track index and command value printed as integers.
struct AlbumViewFixture : ::testing::Test {
    TAlbumView view;
    std::vector<int> requests;
    std::vector<std::string> commands;
    AlbumViewFixture() {
        view.onLoadTracks = [this](TAlbumView*, int i) { requests.push_back(i); };
        view.onAlbumCommand = [this](void*, int a, TAlbumCommand c) {
            commands.push_back("album " + std::to_string(a) + " " + std::to_string(c));
        };
        view.onTrackCommand = [this](void*, int t, int a, TTrackCommand c) {
            commands.push_back("track " + std::to_string(t) + " of " + std::to_string(a) + " " +
                               std::to_string(c));
        };
        view.LoadAlbums(Albums(3));
    }
};

TEST_F(AlbumViewFixture, OneAlbumOpenAtATimeWithItsHeights) {
    TAlbumListItem &a = view.Row(0), &b = view.Row(1);
    // A collapsed row is 39 high, an open row still loading 85, and an open row with n tracks
    // n*30+40, so 130 for three.
    EXPECT_EQ(a.Height(), 39);
    a.HeaderClick();
    EXPECT_TRUE(a.Expanded);
    EXPECT_EQ(a.Height(), 85); // loading
    EXPECT_EQ(a.HeaderSkin, "PANEL_LOW");
    EXPECT_EQ(requests, std::vector<int>{0});
    view.LoadTracks(0, Tracks(3));
    EXPECT_EQ(a.Height(), 3 * 30 + 40);
    EXPECT_FALSE(a.Loading());
    // Opening another row collapses the open one and asks for the new row's tracks.
    b.HeaderClick();
    EXPECT_FALSE(a.Expanded);
    EXPECT_EQ(a.Height(), 39);
    EXPECT_EQ(a.HeaderSkin, "PANEL");
    EXPECT_EQ(view.CurAlbum, 1);
    // Reopening row 0 reuses its tracks, so requests holds only the load for row 1.
    a.HeaderClick(); // tracks kept: no second request
    EXPECT_FALSE(b.Expanded);
    EXPECT_EQ(a.Height(), 130);
    a.HeaderClick();
    EXPECT_FALSE(a.Expanded);
    EXPECT_EQ(requests, (std::vector<int>{0, 1}));
    EXPECT_TRUE(commands.empty());
}

TEST_F(AlbumViewFixture, CommandsCarryTheRowsIndex) {
    TAlbumListItem& c = view.Row(2);
    // Without tracks the download first asks for them. When they arrive the pending download is
    // issued, as "album 2 0", ahead of the playlist command, which runs at once.
    c.DownloadClick(); // no tracks: fetch first
    EXPECT_EQ(requests, std::vector<int>{2});
    EXPECT_TRUE(commands.empty());
    view.LoadTracks(2, Tracks(2));
    c.ToPlaylistClick(); // tracks there: at once
    c.TrackCommand(1, tcPlay);
    EXPECT_EQ(commands, (std::vector<std::string>{"album 2 0", "album 2 1", "track 1 of 2 0"}));
    // Commands never expand the row, which stays at the collapsed height.
    EXPECT_FALSE(c.Expanded);
    EXPECT_EQ(c.Height(), 39);
    // An album page without rows leaves the request unanswered: no command.
    commands.clear();
    view.Row(0).ToPlaylistClick();
    // An empty track list does not answer the pending request, so no command follows.
    view.LoadTracks(0, {});
    EXPECT_TRUE(commands.empty());
}

TEST_F(AlbumViewFixture, HoverButtonsFollowThePointer) {
    TAlbumListItem &a = view.Row(0), &b = view.Row(1);
    int focus = 0;
    view.onFocusContainer = [&](TAlbumView*) { ++focus; };
    view.LoadTracks(0, Tracks(3));
    // Hovering a track shows that row's buttons. Moving into another row hides them and shows that
    // row's buttons instead.
    a.TrackMouseMove(1);
    EXPECT_TRUE(a.ButtonsVisible);
    EXPECT_EQ(a.mouseOverTrack, 1);
    b.TrackMouseMove(-1);
    EXPECT_FALSE(a.ButtonsVisible);
    EXPECT_TRUE(b.ButtonsVisible);
    a.MouseLeave();
    EXPECT_EQ(a.mouseOverTrack, -1);
    // Leaving the view hides the last row's buttons and clears the hovered row; the focus callback
    // has fired twice by then.
    view.AlbumMouseLeave(&b);
    EXPECT_FALSE(b.ButtonsVisible);
    EXPECT_EQ(view.mouseOverFrame, -1);
    EXPECT_EQ(focus, 2);
}

TEST(Discography, DownloadOfACollapsedAlbumFetchesThenDownloadsWithoutExpanding) {
    zrv::test::TempHome home;
    zrv::test::FakeCatalogue cat;
    TSearchMusicDiscographyFrame d(TCatalogueHosts{cat.base(), cat.base(), cat.base()});
    std::vector<std::pair<int, TAlbumCommand>> commands;
    d.View->onAlbumCommand = [&](void*, int a, TAlbumCommand c) { commands.push_back({a, c}); };
    d.Find("Кино");
    // A second Find for the same artist sends no new requests: six albums over three albums
    // requests.
    d.Find("Кино"); // same artist: nothing new
    ASSERT_TRUE(PumpUntil([&] { return d.View->Count() == 6; }));
    EXPECT_EQ(cat.Count("albums:"), 3);
    ASSERT_TRUE(PumpUntil([&] { return d.View->Row(0).Cover != nullptr; }));
    TAlbumListItem& row = d.View->Row(1);
    // Row 1 is titled "Album 2" in the fake catalogue's order.
    EXPECT_EQ(row.Title, "Album 2");
    // A download from a collapsed row fetches only that album's page. The command follows once its
    // tracks are in the model, and the row stays collapsed.
    row.DownloadClick();
    ASSERT_TRUE(PumpUntil([&] { return !commands.empty(); }));
    EXPECT_EQ(commands.front(), std::make_pair(1, acDownload));
    // Only that album's page was asked for (the other covers may still be arriving).
    EXPECT_EQ(cat.Count("album:"), 1);
    EXPECT_EQ(cat.Count("album:Album 2"), 1);
    EXPECT_EQ(d.Model.Albums[1].tracks.size(), 3u);
    EXPECT_FALSE(row.Expanded);
    EXPECT_EQ(row.Height(), 39);

    // Two rows asking at once: the second waits, neither is cut off.
    commands.clear();
    // Three rows ask at once: a playlist command, an expand and a download. Requests are queued,
    // so both commands arrive in row order, the expanded row gets its tracks, and four album pages
    // have been asked for in all.
    d.View->Row(3).ToPlaylistClick();
    d.View->Row(4).HeaderClick();
    d.View->Row(5).DownloadClick();
    ASSERT_TRUE(PumpUntil([&] { return commands.size() == 2; }));
    EXPECT_EQ(commands[0], std::make_pair(3, acToPlaylist));
    EXPECT_EQ(commands[1], std::make_pair(5, acDownload));
    EXPECT_EQ(d.View->Row(4).tracks.size(), 3u);
    EXPECT_FALSE(d.View->Row(4).Loading());
    EXPECT_EQ(cat.Count("album:"), 4);
}

} // namespace
