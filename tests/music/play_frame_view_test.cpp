// The player's widgets under Xvfb: they show the logic's rows and hints and pass clicks and keys
// on.
#include "music/play_frame_view.h"

#include <gtest/gtest.h>

#include "fake_audio_library.h"
#include "music/track_list_item_view.h"
#include "support/test_support.h"

using namespace zrv;

namespace {

struct GtkReady {
    GtkReady() {
        ok = gtk_init_check(nullptr, nullptr);
        if (ok) Gtk::Main::init_gtkmm_internals(); // gtkmm's wrappers, once per process
    }
    bool ok = false;
};

TEST(PlayFrameView, ShowsRowsAndForwardsActions) {
    static GtkReady gtk;
    if (!gtk.ok) GTEST_SKIP() << "no display";
    zrv::test::TempHome home;
    zrv::test::FakeAudioLibrary audio;
    TPlay_Frame player(audio);
    TPlay_FrameView view(player);
    Gtk::Window win;
    win.add(view);
    win.show_all();
    player.AddTrack("u0", "A", "One");
    player.AddTrack("u1", "B", "Two");
    auto model = view.LVPlayList.get_model();
    ASSERT_EQ(model->children().size(), 2u);
    Glib::ustring cap;
    model->children()[1]->get_value(0, cap);
    EXPECT_EQ(cap, "B - Two");
    EXPECT_EQ(view.imRepeat.get_tooltip_markup(), kStartPlayModeHint);

    view.imPlayPause.clicked();
    EXPECT_EQ(audio.Playing(), "u0");
    EXPECT_TRUE(view.LVPlayList.get_selection()->is_selected(model->children()[0]));
    view.imForward.clicked();
    EXPECT_EQ(audio.Playing(), "u1");
    view.AudioPlayerVolume.set_value(40);
    EXPECT_EQ(player.Volume, 40);

    // Delete removes the focused row.
    view.LVPlayList.set_cursor(Gtk::TreeModel::Path("0"));
    GdkEventKey key{};
    key.type = GDK_KEY_PRESS;
    key.keyval = GDK_KEY_Delete;
    key.window = view.LVPlayList.get_window()->gobj();
    view.LVPlayList.event(reinterpret_cast<GdkEvent*>(&key));
    EXPECT_EQ(player.RowCount(), 1);
    EXPECT_EQ(model->children().size(), 1u);
    zrv::test::PumpFor(std::chrono::milliseconds(50));

    // The spectrum box shows the spectrum's picture pixel for pixel.
    ASSERT_TRUE(player.Spectrum);
    TSpectrum& s = *player.Spectrum;
    for (int y = 0; y < s.Height; ++y)
        for (int x = 0; x < s.Width; ++x)
            s.VisBuff[size_t(y) * s.Width + x] = x == 3 && y == 5 ? 0x0000FF00u : 0x00102030u;
    auto shot = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, s.Width, s.Height);
    gtk_widget_draw(GTK_WIDGET(view.PaintFrame.gobj()), Cairo::Context::create(shot)->cobj());
    shot->flush();
    auto pixel = [&](int x, int y) {
        return *reinterpret_cast<const uint32_t*>(shot->get_data() + y * shot->get_stride() + x * 4) &
               0xFFFFFFu;
    };
    EXPECT_EQ(pixel(3, 5), 0x00FF00u);
    EXPECT_EQ(pixel(0, 0), 0x102030u);
    EXPECT_EQ(pixel(s.Width - 1, s.Height - 1), 0x102030u);
}

TEST(TrackListItem, ShowsATrackAndRaisesCommands) {
    static GtkReady gtk;
    if (!gtk.ok) GTEST_SKIP() << "no display";
    TTrackListItem row;
    TMusicTrack t{3, 200, "Rock & Roll", "Band"};
    row.LoadTrack(t);
    EXPECT_EQ(row.lblTitle.get_text(), "3 - Rock & Roll");
    EXPECT_EQ(row.lblArtist.get_text(), "Band");
    std::vector<TTrackCommand> got;
    row.onTrackCommand = [&](void*, int, int, TTrackCommand c) { got.push_back(c); };
    row.btnPlay.clicked();
    row.sBtn_SaveTrack.clicked();
    row.sBtn_ToPlayList.clicked();
    EXPECT_EQ(got, (std::vector<TTrackCommand>{tcPlay, tcDownload, tcToPlaylist}));
    row.MouseTarget(true);
    EXPECT_TRUE(row.sBtn_SaveTrack.get_visible());
    row.MouseTarget(false);
    EXPECT_FALSE(row.sBtn_ToPlayList.get_visible());
}

} // namespace
