// The player's widgets under Xvfb: they show the logic's rows and hints and pass clicks and keys
// on.
#include "music/play_frame_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "browser/widget_shot.h"
#include "fake_audio_library.h"
#include "music/track_list_item_view.h"
#include "support/test_support.h"
#include "ui/skin_manager.h"

using namespace zrv;

namespace {

struct GtkReady {
    GtkReady() {
        ok = gtk_init_check(nullptr, nullptr);
        if (ok) Gtk::Main::init_gtkmm_internals(); // gtkmm's wrappers, once per process
    }
    bool ok = false;
};

// The player's view in a shown window, over a fake audio library.
class PlayFrameView : public ::testing::Test {
protected:
    // Builds and shows it; false without a display.
    bool ShowPlayer() {
        static GtkReady gtk;
        if (!gtk.ok) return false;
        player = std::make_unique<TPlay_Frame>(audio);
        view = std::make_unique<TPlay_FrameView>(*player);
        win = std::make_unique<Gtk::Window>();
        win->add(*view);
        win->show_all();
        zrv::test::PumpFor(std::chrono::milliseconds(50));
        return true;
    }
    zrv::test::TempHome home;
    zrv::test::FakeAudioLibrary audio;
    std::unique_ptr<TPlay_Frame> player;
    std::unique_ptr<TPlay_FrameView> view;
    std::unique_ptr<Gtk::Window> win;
};

TEST_F(PlayFrameView, ShowsRowsAndForwardsActions) {
    if (!ShowPlayer()) GTEST_SKIP() << "no display";
    player->AddTrack("u0", "A", "One");
    player->AddTrack("u1", "B", "Two");
    auto model = view->LVPlayList.get_model();
    ASSERT_EQ(model->children().size(), 2u);
    Glib::ustring cap;
    model->children()[1]->get_value(0, cap);
    EXPECT_EQ(cap, "B - Two");
    EXPECT_EQ(view->imRepeat.get_tooltip_markup(), kStartPlayModeHint);

    view->imPlayPause.clicked();
    EXPECT_EQ(audio.Playing(), "u0");
    EXPECT_TRUE(view->LVPlayList.get_selection()->is_selected(model->children()[0]));
    view->imForward.clicked();
    EXPECT_EQ(audio.Playing(), "u1");
    view->AudioPlayerVolume.set_value(40);
    EXPECT_EQ(player->Volume, 40);

    // Delete removes the focused row.
    view->LVPlayList.set_cursor(Gtk::TreeModel::Path("0"));
    GdkEventKey key{};
    key.type = GDK_KEY_PRESS;
    key.keyval = GDK_KEY_Delete;
    key.window = view->LVPlayList.get_window()->gobj();
    view->LVPlayList.event(reinterpret_cast<GdkEvent*>(&key));
    EXPECT_EQ(player->RowCount(), 1);
    EXPECT_EQ(model->children().size(), 1u);
    zrv::test::PumpFor(std::chrono::milliseconds(50));

    // The spectrum box shows the spectrum's picture pixel for pixel.
    ASSERT_TRUE(player->Spectrum);
    TSpectrum& s = *player->Spectrum;
    for (int y = 0; y < s.Height; ++y)
        for (int x = 0; x < s.Width; ++x)
            s.VisBuff[size_t(y) * s.Width + x] = x == 3 && y == 5 ? 0x0000FF00u : 0x00102030u;
    auto shot = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, s.Width, s.Height);
    gtk_widget_draw(GTK_WIDGET(view->PaintFrame.gobj()), Cairo::Context::create(shot)->cobj());
    shot->flush();
    auto pixel = [&](int x, int y) {
        return *reinterpret_cast<const uint32_t*>(shot->get_data() + y * shot->get_stride() +
                                                  x * 4) &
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

// A widget painted off screen, read pixel by pixel (0xRRGGBB).
struct Shot {
    Cairo::RefPtr<Cairo::ImageSurface> surface;
    explicit Shot(Gtk::Widget& w) {
        surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, w.get_allocated_width(),
                                              w.get_allocated_height());
        auto cr = Cairo::Context::create(surface);
        cr->set_source_rgb(0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0); // where nothing is painted
        cr->paint();
        gtk_widget_draw(w.gobj(), cr->cobj());
        surface->flush();
    }
    uint32_t at(int x, int y) const {
        return *reinterpret_cast<const uint32_t*>(surface->get_data() + y * surface->get_stride() +
                                                  x * 4) &
               0xFFFFFFu;
    }
    int count(uint32_t rgb) const {
        int n = 0;
        for (int y = 0; y < surface->get_height(); ++y)
            for (int x = 0; x < surface->get_width(); ++x)
                n += at(x, y) == rgb;
        return n;
    }
};

// The skin's two player colours reach the title box as it is painted; a skin without a colour
// file, and a player without a skin manager, paint the built-in ones.
TEST_F(PlayFrameView, TitleBoxTakesTheSkinsColours) {
    if (!ShowPlayer()) GTEST_SKIP() << "no display";
    const std::string skins = std::string(ZRV_SOURCE_DIR) + "/data/skins/";
    struct {
        const char* file;
        uint32_t background, title;
    } cases[] = {
        {"Zaror (ozuradev).jso", 0x6180BA, 0xFFFFFF},
        {"Mint.jso", 0x3F8F68, 0xFFFFFF},
        {"Graphite.jso", 0x2F343A, 0xE6E9EC}, // written "$3A342F", blue first
        {"Missing.jso", 0x6180BA, 0xFFFFFF},
    };
    TZrvSkinManager skin;
    player->skinman = &skin;
    for (auto& c : cases) {
        // Start from colours no case expects, so a skin that is not applied shows.
        player->TitleBackground = 0x010203;
        player->TitleColor = 0x040506;
        skin.load(skins + c.file);
        player->ReloadSkin();
        player->TitleText = "\u2588\u2588\u2588\u2588"; // solid blocks: pixels of the text colour
        player->TitleOffset = 0;
        Shot shot(view->TitlePB);
        EXPECT_EQ(shot.at(shot.surface->get_width() - 1, 0), c.background) << c.file;
        EXPECT_GT(shot.count(c.title), 20) << c.file;
    }
    player->skinman = nullptr;
    player->TitleBackground = 0x010203;
    player->ReloadSkin();
    Shot plain(view->TitlePB);
    EXPECT_EQ(plain.at(plain.surface->get_width() - 1, 0), 0x6180BAu);
}

// A click on the spectrum shows the time in its place; clicks on the time take the black shape
// away and then bring the spectrum back, so it is never lost.
TEST_F(PlayFrameView, SpectrumAndTimeTakeTurns) {
    if (!ShowPlayer()) GTEST_SKIP() << "no display";
    auto click = [](Gtk::Widget& w) {
        ASSERT_TRUE(w.get_mapped());
        zrv::test::Click(w, 2, 2);
        zrv::test::Settle(30);
    };
    auto showing = [&] {
        return std::string(view->PaintFrame.get_mapped() ? "spectrum" : "") +
               (view->Shape1.get_mapped() && view->lbDuration.get_mapped() ? "time" : "") +
               (view->LbDuration2.get_mapped() ? "+row" : "");
    };
    EXPECT_EQ(showing(), "spectrum+row");
    click(view->PaintFrame);
    EXPECT_EQ(showing(), "time");
    EXPECT_EQ(Shot(view->Shape1).at(0, 0), 0x000000u); // on the black shape
    zrv::test::Shot(*win, "player_time_on_shape");
    click(view->Shape1);
    EXPECT_EQ(showing(), "time");
    EXPECT_EQ(Shot(view->Shape1).at(0, 0), 0x123456u); // the shape is gone
    click(view->Shape1);
    EXPECT_EQ(showing(), "spectrum+row");
    click(view->PaintFrame);
    EXPECT_EQ(showing(), "time");
}

// Moving the volume bar shows its position above the knob; the tip goes once the bar rests.
TEST_F(PlayFrameView, VolumeBarShowsItsPositionWhileItMoves) {
    if (!ShowPlayer()) GTEST_SKIP() << "no display";
    player->SetVolumePosition(30); // the player's own changes show no tip
    EXPECT_FALSE(view->volumeTip.get_visible());
    view->AudioPlayerVolume.set_value(40); // as a drag or the wheel moves it
    ASSERT_TRUE(view->volumeTip.get_visible());
    EXPECT_EQ(player->Volume, 40);
    auto* label = dynamic_cast<Gtk::Label*>(view->volumeTip.get_child());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->get_text(), "40");
    zrv::test::PumpFor(std::chrono::milliseconds(50));
    int tx = 0, ty = 0, bx = 0, by = 0;
    view->volumeTip.get_window()->get_origin(tx, ty);
    view->AudioPlayerVolume.get_window()->get_origin(bx, by);
    by += view->AudioPlayerVolume.get_allocation().get_y();
    EXPECT_LE(ty + view->volumeTip.get_allocated_height(), by); // above the bar
    zrv::test::ScreenShot("player_volume_tip", 600, 400);
    EXPECT_TRUE(zrv::test::PumpUntil([&] { return !view->volumeTip.get_visible(); },
                                     std::chrono::seconds(3)));
}

// Every hint of the play-mode button is markup GTK accepts (it shows nothing for one it refuses).
TEST_F(PlayFrameView, PlayModeHintsAreValidMarkup) {
    std::vector<std::string> hints(kPlayModeHints, kPlayModeHints + 4);
    hints.push_back(kStartPlayModeHint);
    for (const auto& h : hints) {
        GError* err = nullptr;
        EXPECT_TRUE(pango_parse_markup(h.c_str(), -1, 0, nullptr, nullptr, nullptr, &err)) << h;
        if (err) g_error_free(err);
        EXPECT_EQ(h.find("<br>"), std::string::npos);
    }
}

} // namespace
