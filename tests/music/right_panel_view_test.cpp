// The right panel beside a tab area with the main window's splitter, under Xvfb: collapsing,
// reopening within the width limits and dragging after a restart.
#include "music/right_panel_view.h"

#include <gtest/gtest.h>

#include "browser/widget_shot.h"
#include "core/settings.h"
#include "downloads/download_frame.h"
#include "fake_audio_library.h"
#include "music/play_frame.h"

using namespace zrv;

namespace {

// Tab area, splitter and panel in a row, as the main window lays them out.
struct PanelWindow {
    Gtk::Window win;
    Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::DrawingArea tabs;
    TPanelSplitter splitter;
    std::unique_ptr<TRightPanel> panel;

    PanelWindow(TAudioLibrary& audio, const std::string& playlist) {
        panel = std::make_unique<TRightPanel>(audio, "http://127.0.0.1:1", nullptr, playlist);
        splitter.Attach(*panel);
        row.pack_start(tabs, true, true);
        row.pack_start(splitter, false, false);
        row.pack_start(*panel, false, false);
        win.set_default_size(1100, 600);
        win.add(row);
        row.show();
        tabs.show();
        panel->show();
        win.show();
        zrv::test::Settle();
    }
    int width() {
        zrv::test::Settle(100);
        return panel->get_allocated_width();
    }
};

// The narrowest the panel's contents can be laid out.
int ContentWidth(Gtk::Widget& panel) {
    int w = 0, h = 0, min = 0, nat = 0;
    panel.get_size_request(w, h);
    panel.set_size_request(-1, h);
    panel.get_preferred_width(min, nat);
    panel.set_size_request(w, h);
    return min;
}

TEST(RightPanelView, CollapsesToItsToggleAndReopensWithinItsLimits) {
    ZRV_NEED_DISPLAY();
    zrv::test::TempHome home;
    zrv::test::FakeAudioLibrary audio;
    GetSettings().setInt("RPanel.Hidden", 1);
    GetSettings().setInt("RPanel.Width", 500);
    {
        PanelWindow w(audio, home.file("playlist.jso"));
        // Started collapsed: only the toggle, and no splitter to drag it open with.
        EXPECT_FALSE(w.splitter.get_visible());
        EXPECT_FALSE(w.panel->BodyVisible());
        EXPECT_EQ(w.width(), TRightPanel::kToggleWidth);
        zrv::test::Shot(w.win, "right_panel_collapsed");

        w.panel->rPanelShowHideClick();
        EXPECT_TRUE(w.splitter.get_visible());
        EXPECT_EQ(w.width(), 500);
        EXPECT_EQ(GetSettings().getInt("RPanel.Hidden"), 0);
        zrv::test::Shot(w.win, "right_panel_open");

        // A stored width outside the body's limits opens at the nearest limit (and never
        // narrower than the player's buttons and the download status need).
        struct {
            int stored, body;
        } cases[] = {{50, 247}, {2000, 626}, {420, 408}};
        for (auto& c : cases) {
            w.panel->rPanelShowHideClick();
            EXPECT_FALSE(w.splitter.get_visible());
            EXPECT_EQ(w.width(), TRightPanel::kToggleWidth);
            GetSettings().setInt("RPanel.Width", c.stored);
            w.panel->rPanelShowHideClick();
            EXPECT_EQ(w.panel->PanelWidth() - TRightPanel::kToggleWidth, c.body) << c.stored;
            EXPECT_EQ(w.width(), std::max(w.panel->PanelWidth(), ContentWidth(*w.panel)))
                << c.stored;
        }
    }
    FreeSettings();
}

TEST(RightPanelView, DraggingAfterARestartMakesThePanelNarrowerAgain) {
    ZRV_NEED_DISPLAY();
    zrv::test::TempHome home;
    zrv::test::FakeAudioLibrary audio;
    GetSettings().setInt("RPanel.Width", 600);
    {
        PanelWindow w(audio, home.file("playlist.jso"));
        ASSERT_TRUE(w.splitter.get_visible());
        EXPECT_EQ(w.width(), 600);
        auto drag = [&](double dx) {
            zrv::test::SendButton(w.splitter, GDK_BUTTON_PRESS, 2, 100);
            zrv::test::SendMotion(w.splitter, 2 + dx, 100, GDK_BUTTON1_MASK);
            zrv::test::SendButton(w.splitter, GDK_BUTTON_RELEASE, 2 + dx, 100, 1, GDK_BUTTON1_MASK);
        };
        drag(200); // to the right: narrower
        EXPECT_EQ(w.width(), 400);
        EXPECT_EQ(GetSettings().getInt("RPanel.Width"), 400);
        drag(-100);
        EXPECT_EQ(w.width(), 500);
        drag(1000); // no narrower than the body's limit and its contents
        EXPECT_EQ(w.panel->PanelWidth(), TRightPanel::kMinWidth + TRightPanel::kToggleWidth);
        EXPECT_EQ(w.width(), std::max(w.panel->PanelWidth(), ContentWidth(*w.panel)));
    }
    FreeSettings();
}

// Every markup text the panel sets (player, music search, downloads with a row) parses, in each
// play mode.
TEST(RightPanelView, EveryMarkupTextParses) {
    ZRV_NEED_DISPLAY();
    zrv::test::TempHome home;
    zrv::test::FakeAudioLibrary audio;
    {
        PanelWindow w(audio, home.file("playlist.jso"));
        w.panel->DownloadTS().sSpeedButton38Click(); // the row stays queued
        w.panel->DownloadTS().AddVKMusic("http://127.0.0.1:1/a.mp3", "Tom & Jerry", "<b>1</b>");
        zrv::test::Settle();
        size_t seen = 0;
        for (int mode = 0; mode < 4; ++mode) {
            std::vector<std::string> all;
            zrv::test::CollectMarkup(GTK_WIDGET(w.win.gobj()), all);
            seen = std::max(seen, all.size());
            EXPECT_EQ(zrv::test::BadMarkup(w.win), std::vector<std::string>{}) << "mode " << mode;
            w.panel->PlayerFrame().RepeatMouseDown(true);
            zrv::test::Settle(30);
        }
        EXPECT_GE(seen, 4u); // mode hint, search filter, download status, the row's name
    }
    FreeSettings();
}

} // namespace
