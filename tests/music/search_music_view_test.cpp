// The music search's widgets under Xvfb against a local fake catalogue, and its wiring in the right
// panel.
#include "music/search_music_view.h"

#include <gtest/gtest.h>

#include "browser/widget_shot.h"
#include "fake_audio_library.h"
#include "fake_catalogue.h"
#include "music/audio_controller.h"
#include "music/play_frame.h"
#include "music/right_panel_view.h"

using namespace zrv;
using namespace std::chrono_literals;
using zrv::test::PumpUntil;

namespace {

// Key builds a bare key event aimed at the widget's own GdkWindow and sends it through
// Gtk::Widget::event, returning whether a handler claimed it. The widget must already be realized,
// since get_window() is dereferenced.
bool Key(Gtk::Widget& w, GdkEventType type, guint keyval) {
    GdkEventKey key{};
    key.type = type;
    key.keyval = keyval;
    key.window = w.get_window()->gobj();
    return w.event(reinterpret_cast<GdkEvent*>(&key));
}

// Walks the whole search flow. Typing shows the clear button and the suggestion popup, and Enter
// hands the text to onMusicByArtist. Choosing a suggestion opens the artist with a biography, the
// albums tab lists six albums whose rows open into tracks, and the clear button resets it all.
TEST(SearchMusicView, TypeChooseReadAndOpenAnAlbum) {
    ZRV_NEED_DISPLAY();
    zrv::test::TempHome home;
    zrv::test::FakeCatalogue cat;
    // The fake catalogue answers suggestions for this text with two artists; only the first has an
    // image name, so only its row can get a picture later.
    cat.suggest["Кино"] =
        R"({"response":{"docs":[{"id":"7","image":"a1.png","artist":"Кино"},
        {"id":"8","image":"","artist":"Кинопробы"}]}})";
    TSearchMusicTabSheetFrame frame{TCatalogueHosts{cat.base(), cat.base(), cat.base()}};
    std::vector<std::string> vk;
    // Collects each artist passed to onMusicByArtist, so the Enter step can check it ran once with
    // the typed text.
    frame.onMusicByArtist = [&](void*, const std::string& a) { vk.push_back(a); };
    TSearchMusicTabSheetView view(frame);
    Gtk::Window win;
    win.set_default_size(330, 620);
    win.add(view);
    win.show_all();
    zrv::test::Settle();
    EXPECT_FALSE(view.ClearAudioSB.get_visible());
    EXPECT_EQ(view.ClearAudioSB.get_tooltip_markup(), "<i>Очистить фильтр</i>");
    const Gtk::Allocation entryBefore = view.EdAudioSearch.get_allocation();

    view.EdAudioSearch.set_text("Кино");
    // set_text alone sends no key event; the key release is what makes the view show the clear
    // button and ask for suggestions.
    Key(view.EdAudioSearch, GDK_KEY_RELEASE, GDK_KEY_o);
    EXPECT_TRUE(view.ClearAudioSB.get_visible());
    // The clear button comes without moving the search box.
    zrv::test::Settle();
    EXPECT_EQ(view.EdAudioSearch.get_allocation().get_y(), entryBefore.get_y());
    EXPECT_EQ(view.EdAudioSearch.get_allocation().get_height(), entryBefore.get_height());
    // Suggestions come back from the fake server asynchronously, so the main loop is pumped until
    // the popup shows.
    ASSERT_TRUE(PumpUntil([&] { return view.PopupView.get_visible(); }));
    EXPECT_EQ(view.PopupView.lblArtists.get_text(), "Исполнители \"Кино\"");
    auto rows = view.PopupView.sLV_Artist.get_model()->children();
    ASSERT_EQ(rows.size(), 2u);
    // Column 0 of the artist model holds the picture, which is filled in after the rows exist, so
    // the test waits for the first row's pixbuf.
    ASSERT_TRUE(PumpUntil([&] {
        Glib::RefPtr<Gdk::Pixbuf> pb;
        rows[0]->get_value(0, pb);
        return bool(pb);
    }));
    EXPECT_FALSE(view.ArtistView.get_visible());
    zrv::test::Shot(win, "music_search_suggestions");

    // Enter searches VK for the text as it stands.
    EXPECT_TRUE(Key(view.EdAudioSearch, GDK_KEY_PRESS, GDK_KEY_Return));
    EXPECT_EQ(vk, std::vector<std::string>{"Кино"});

    // Selecting the row through its selection, without any click, is enough to close the popup and
    // open the artist.
    view.PopupView.sLV_Artist.get_selection()->select(rows[0]);
    EXPECT_FALSE(view.PopupView.get_visible());
    EXPECT_TRUE(view.ArtistView.get_visible());
    EXPECT_EQ(view.EdAudioSearch.get_text(), "Кино");
    // The expected name label ends with a space.
    EXPECT_EQ(view.ArtistView.lblName.get_text(), "Кино ");
    // The biography loads asynchronously; it is done once its text view is visible and the loading
    // panel is hidden.
    ASSERT_TRUE(PumpUntil([&] { return view.ArtistView.InfoView.sRichEdit1.is_visible(); }));
    const std::string bio = view.ArtistView.InfoView.sRichEdit1.get_buffer()->get_text();
    EXPECT_NE(bio.find("Цой"), std::string::npos) << bio;
    EXPECT_FALSE(view.ArtistView.InfoView.Pnl_Loading.get_visible());
    zrv::test::Shot(win, "music_search_biography");

    view.ArtistView.btnAlbums.clicked();
    EXPECT_TRUE(view.ArtistView.btnAlbums.get_active());
    EXPECT_FALSE(view.ArtistView.btnInfo.get_active());
    EXPECT_FALSE(view.ArtistView.InfoView.get_visible());
    TAlbumListView& albums = view.ArtistView.AlbumsView;
    ASSERT_TRUE(PumpUntil([&] { return albums.RowCount() == 6; }));
    zrv::test::Settle();
    TAlbumListItemView& row = albums.RowView(0);
    // A closed album row is 39 pixels tall; opened with three tracks it becomes 3 * 30 + 40 = 130.
    EXPECT_EQ(row.get_allocated_height(), 39);
    EXPECT_EQ(row.title.get_text(), "Album 1 & Friends");
    EXPECT_EQ(row.get_name(), "AlbumItem0");
    // Hovering a row's header shows its buttons, and moving to another row's header hides them
    // again.
    zrv::test::SendMotion(row.header, 30, 10);
    EXPECT_TRUE(row.btnDownload.get_visible());
    EXPECT_EQ(row.btnToPlaylist.get_tooltip_text(), "Добавить в плейлист Zorvi");
    zrv::test::SendMotion(albums.RowView(1).header, 30, 10);
    EXPECT_FALSE(row.btnDownload.get_visible());

    // A click on the header shows the loading mark until the album's tracks arrive.
    zrv::test::Click(row.header, 30, 10);
    EXPECT_TRUE(row.loading.get_visible());
    ASSERT_TRUE(PumpUntil([&] { return row.trackRows.size() == 3; }));
    zrv::test::Settle();
    EXPECT_FALSE(row.loading.get_visible());
    EXPECT_EQ(row.get_allocated_height(), 3 * 30 + 40);
    // Track rows are named by album and track index, so the second track of album 0 is Track_0_1.
    EXPECT_EQ(row.trackRows[1]->get_name(), "Track_0_1");
    zrv::test::SendMotion(*row.trackRows[1], 40, 10);
    EXPECT_TRUE(row.trackRows[1]->sBtn_SaveTrack.get_visible());
    zrv::test::Shot(win, "music_search_album_open");

    // Clearing hides the artist and the button.
    view.ClearAudioSB.clicked();
    EXPECT_EQ(view.EdAudioSearch.get_text(), "");
    EXPECT_FALSE(view.ArtistView.get_visible());
    EXPECT_FALSE(view.ClearAudioSB.get_visible());
}

// TRightPanel builds the search, the player and the audio controller together. The test checks
// that the controller points at the discography frame's own view and model, and that the search
// view sits inside the audio page. It also checks that the player's now-playing callback fills the
// search text and starts one artist lookup.
TEST(SearchMusicView, TheRightPanelWiresTheSearchToPlayerAndController) {
    ZRV_NEED_DISPLAY();
    zrv::test::TempHome home;
    zrv::test::FakeCatalogue cat;
    zrv::test::FakeAudioLibrary audio;
    TRightPanel panel(audio, "http://127.0.0.1:1", nullptr, home.file("playlist.jso"),
                      TCatalogueHosts{cat.base(), cat.base(), cat.base()});
    TSearchMusicDiscographyFrame& d =
        *panel.SearchMusFrame().SearchMusicArtist_Frame->DiscographyFrame;
    // Both sides are compared by address, so the controller must hold the very view and model the
    // discography frame owns.
    EXPECT_EQ(panel.AudioController().AlbumView, d.View.get());
    EXPECT_EQ(panel.AudioController().AlbumsModel, &d.Model);
    EXPECT_EQ(panel.pages().get_current_page(), 0); // opens on "Аудио"
    EXPECT_TRUE(panel.audioPage().is_ancestor(panel) &&
                panel.SearchMusView().is_ancestor(panel.audioPage()));
    // The player's now-playing artist goes to the search.
    ASSERT_TRUE(panel.PlayerFrame().onSearchMusicInfo);
    panel.PlayerFrame().onSearchMusicInfo(nullptr, "Кино", "Кукушка");
    EXPECT_EQ(panel.SearchMusFrame().EdAudioSearch, "Кино");
    // The fake catalogue counts requests by key; exactly one "wiki:Кино" request shows the
    // now-playing artist started a single biography lookup.
    ASSERT_TRUE(PumpUntil([&] { return cat.Count("wiki:Кино") == 1; }));
}

} // namespace
