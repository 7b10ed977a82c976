// The catalogue parsers against pages written in the catalogue's markup, and the album list's
// paging over HTTP.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "music/albums_parser.h"
#include "music/lastfm_parser.h"
#include "support/test_support.h"

using namespace zrv;

namespace {

// Reads a page saved in the source tree's fixtures directory.
std::string Fixture(const std::string& name) {
    return zrv::test::ReadFile(std::string(ZRV_SOURCE_DIR) + "/tests/music/fixtures/" + name);
}

TEST(LastFmParser, SortsSuggestionsByKind) {
    TLastFmParser p;
    ASSERT_TRUE(p.Parse2(Fixture("autocomplete.json")));
    ASSERT_EQ(p.Artists.size(), 1u);
    ASSERT_EQ(p.Albums.size(), 1u);
    ASSERT_EQ(p.Tracks.size(), 1u); // track and album both set: a track
    EXPECT_EQ(p.Artists[0]->artist, "Кино");
    EXPECT_EQ(p.Albums[0]->album, "Группа крови");
    EXPECT_EQ(p.Tracks[0]->track, "Кукушка");
    EXPECT_EQ(p.Tracks[0]->duration, 397);
    EXPECT_EQ(p.Tracks[0]->id, "3");
    p.Clear();
    EXPECT_TRUE(p.Artists.empty());
    // Input that is not JSON, or whose docs is not an array, is rejected; an empty docs array
    // parses and yields no suggestions.
    EXPECT_FALSE(p.Parse2("not json"));
    EXPECT_FALSE(p.Parse2(R"({"response":{"docs":{}}})"));
    EXPECT_TRUE(p.Parse2(R"({"response":{"docs":[]}})"));
    // The query is trimmed and percent-encoded, so "  AC&DC " becomes "AC%26DC".
    EXPECT_EQ(AutocompleteUrl("http://h", "  AC&DC "), "http://h/search/autocomplete?q=AC%26DC");
}

// A full date becomes day without its leading zero, Russian month name and year; a year alone
// passes through unchanged, and a month outside 1..12 stays a number: "2001-13-01" gives "1 13
// 2001".
TEST(AlbumsParser, DateText) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"2012-03-05", "5 Март 2012"},
                 {"1999-12-31", "31 Декабрь 1999"},
                 {"2001", "2001"},
                 {"2001-10-01", "1 Октябрь 2001"},
                 {"2001-13-01", "1 13 2001"}};
    for (auto& c : cases)
        EXPECT_EQ(DateText(c.in), c.out) << c.in;
}

TEST(AlbumsParser, ReadsAnAlbumListPage) {
    std::vector<TMusicAlbum> albums;
    TAlbumListPage page = ParseAlbumListPage(Fixture("albums_page1.html"), "http://ru", albums);
    EXPECT_EQ(page.current, 1);
    EXPECT_EQ(page.last, 3);
    ASSERT_EQ(albums.size(), 2u);
    EXPECT_EQ(albums[0].title, "Album 1 & Friends");
    EXPECT_EQ(albums[0].imagesrc, "http://img.test/i/u/34/a1.png");
    EXPECT_EQ(albums[0].relizedate, "Дата выпуска: 31 Декабрь 1999");
    EXPECT_EQ(albums[0].tracklisturl, "http://ru/music/Artist/Album+1");
    EXPECT_EQ(albums[1].relizedate, "Дата выпуска: 2001");
    // The second album lacks image and link, which come back empty, and its year stays 0 although
    // its date text is "2001".
    EXPECT_EQ(albums[1].imagesrc, "");
    EXPECT_EQ(albums[1].tracklisturl, "");
    EXPECT_EQ(albums[1].year, 0);

    albums.clear();
    // Markup the parser does not recognise gives page 0 and adds no albums.
    page = ParseAlbumListPage("<html>changed markup</html>", "http://ru", albums);
    EXPECT_EQ(page.current, 0);
    EXPECT_TRUE(albums.empty());
}

TEST(AlbumsParser, ReadsAnAlbumPage) {
    auto tracks = ParseAlbumPage(Fixture("album_page.html"));
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].number, 1);
    EXPECT_EQ(tracks[0].title, "One & Only");
    EXPECT_EQ(tracks[0].trackartist, "Artist");
    EXPECT_EQ(tracks[0].duration, 247);
    // Expects the quotes in the artist's name kept as plain characters.
    EXPECT_EQ(tracks[1].trackartist, "Guest \"G\"");
    EXPECT_EQ(tracks[1].title, "Два");
    EXPECT_EQ(tracks[1].duration, 750);
    EXPECT_EQ(tracks[2].number, 3);
    // The third track's expected duration is 0.
    EXPECT_EQ(tracks[2].duration, 0);
}

TEST(AlbumsParser, BiographyAndArtistRecord) {
    std::string page = Fixture("artist_wiki.html");
    EXPECT_EQ(BiographyText(page),
              "Кино — советская рок-группа.\r\nОснована в 1981 году.\r\nЛидер: "
              "Виктор\xC2\xA0Цой & co.");
    // A page without a biography block yields kNoBiography, not an empty string.
    EXPECT_EQ(BiographyText("<html></html>"), kNoBiography);
    std::string name, image;
    ASSERT_TRUE(ParseArtistRecord(page, name, image));
    EXPECT_EQ(name, "Кино");
    EXPECT_EQ(image, "http://img.test/126s/kino.jpg");
    EXPECT_FALSE(ParseArtistRecord("<html></html>", name, image));
}

TEST(AlbumsParser, FetchesEveryListPageThenTheTracks) {
    zrv::test::TempHome home;
    zrv::test::LocalServer srv;
    std::atomic<int> listRequests{0};
    std::string albumPath;
    // Registered first, so the "+albums" list path reaches this handler; it serves the fixture
    // named by the page parameter.
    srv.server().Get(R"(/music/([^/]+)/\+albums)", [&](const httplib::Request& rq,
                                                       httplib::Response& rs) {
        ++listRequests;
        rs.set_content(Fixture("albums_page" + rq.get_param_value("page") + ".html"), "text/html");
    });
    srv.server().Get(R"(/music/([^/+]+)/([^/]+))",
                     [&](const httplib::Request& rq, httplib::Response& rs) {
                         albumPath = rq.path;
                         rs.set_content(Fixture("album_page.html"), "text/html");
                     });
    srv.Start();
    std::string base = srv.url("/");
    // Drops the trailing slash so the parser can append paths.
    base.pop_back();

    TAlbumsModel model;
    model.Atrist = "Кино";
    // Five stale albums; ending with six (two per page over three pages) shows page 1 cleared
    // them.
    model.Albums.resize(5); // left from an earlier artist: page 1 starts afresh
    TAlbums_parser parser(model, base, base);
    int ends = 0, trackEnds = 0;
    parser.onAlbumsEnd = [&](TAlbums_parser*) { ++ends; };
    parser.onAlbumTracksEnd = [&](TAlbums_parser*) { ++trackEnds; };
    // Starts at page 1 and goes on to page 3, the last one reported; the extra 100 ms checks that
    // onAlbumsEnd fires only once.
    parser.GetAlbums(1);
    ASSERT_TRUE(zrv::test::PumpUntil([&] { return ends == 1; }));
    zrv::test::PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(listRequests.load(), 3);
    ASSERT_EQ(model.Albums.size(), 6u);
    // Indices 0, 2 and 4 are the first album of pages 1, 2 and 3.
    for (int i = 0; i < 6; i += 2)
        EXPECT_EQ(model.Albums[size_t(i)].title, "Album " + std::to_string(i + 1) + " & Friends");

    // Fetches the track list of album 2, whose link points at the second route.
    parser.GetAlbumTracks(2);
    ASSERT_TRUE(zrv::test::PumpUntil([&] { return trackEnds == 1; }));
    EXPECT_EQ(model.Albums[2].tracks.size(), 3u);
    EXPECT_EQ(albumPath, "/music/Кино/Album 3 & Friends"); // the server has decoded it
}

} // namespace

namespace {

// `piece` repeated to 2 MB: openings of the markup the parsers look for, never
// closed, which send a pattern scanning to the end from every opening.
std::string Hostile(const std::string& piece) {
    // Grows by whole pieces until the page reaches at least 2,000,000 bytes.
    std::string page;
    while (page.size() < 2'000'000)
        page += piece;
    return page;
}

} // namespace

// A hostile catalogue page is parsed (to nothing) within a second.
TEST(CatalogueParsers, HostilePagesEndQuickly) {
    using Clock = std::chrono::steady_clock;
    // Each piece opens markup that one of the parsers searches for.
    const std::string pieces[] = {"<li class=\"album-list-item\">", "<tr class=\"x\">",
                                  "<div id=\"wiki\"></div>",        "<br",
                                  "LFM.set(\"ParentResource\", {{", "<span>…</span><a href="};
    for (const std::string& piece : pieces) {
        const std::string page = Hostile(piece);
        auto t0 = Clock::now();
        std::vector<TMusicAlbum> albums;
        ParseAlbumListPage(page, "http://h", albums);
        auto tracks = ParseAlbumPage(page);
        (void)BiographyText(page);
        std::string name, image;
        ParseArtistRecord(page, name, image);
        // The limit covers all four parsers run in turn on the same page.
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1)) << piece;
    }
}
