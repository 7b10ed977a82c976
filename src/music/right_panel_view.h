// The collapsible panel at the right edge: music search and downloads on two pages, the player
// below.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "core/store_saver.h"
#include "music/search_music_artist.h"
#include "music/vk_parser.h"

namespace zrv {

class TDownload_Frame;
class TDownload_FrameView;
class TAudioLibrary;
class TPlay_Frame;
class TPlay_FrameView;
class TAudioController;
class TPlayerMpris;
class TSearchMusicTabSheetFrame;
class TSearchMusicTabSheetView;

class TRightPanel : public Gtk::Box {
public:
    // The body's width limits (a stored width below them, or none at all, opens at the lower one).
    static constexpr int kMinWidth = 247, kMaxWidth = 626, kToggleWidth = 12;

    // `audio` plays the tracks; `vkBase` and `cookies` serve the VK audio
    // lookups; the playlist is saved to `playlistFile` when the panel goes;
    // the music search asks the catalogue at `catalogue`.
    TRightPanel(TAudioLibrary& audio, const std::string& vkBase, TCookieSource cookies,
                std::string playlistFile, const TCatalogueHosts& catalogue = {});
    ~TRightPanel() override;

    void showPanel();
    void hidePanel();
    // A new width while open (the main window's splitter drags it), kept within the body's
    // limits.
    void ResizeTo(int width);
    void rPanelShowHideClick();
    // A download request from a page: open on the downloads page, remembered as open.
    void ShowDownloads();
    // Reads the playlist file; only a panel that read it writes it back at exit.
    void LoadPlaylist();
    bool BodyVisible() const { return FramePanel.get_visible(); }
    int PanelWidth() const { return width_; }
    // The panel's width for a wanted one: the body stays within kMinWidth .. kMaxWidth.
    static int ClampWidth(int width);

    TDownload_Frame& DownloadTS() { return *DownloadTS_; }
    TPlay_Frame& PlayerFrame() { return *PlayerFrame_; }
    TAudioController& AudioController() { return *AudioController_; }
    TPlayerMpris& Mpris() { return *mpris_; }
    // The music search: its onMusicByArtist and doVKNewTrack meet the main window.
    TSearchMusicTabSheetFrame& SearchMusFrame() { return *SearchMusFrame_; }
    TSearchMusicTabSheetView& SearchMusView() { return *searchView_; }
    Gtk::Notebook& pages() { return sPageControl1; }
    // Where the music search and the player go once they exist.
    Gtk::Box& audioPage() { return sTabSheetAudio; }
    Gtk::Box& playerSlot() { return playerSlot_; }

    std::function<void(TRightPanel*, bool visible)> onShowHide;

private:
    Gtk::Button rPanelShowHide;
    Gtk::Label toggleCaption_;
    Gtk::Box FramePanel{Gtk::ORIENTATION_VERTICAL};
    Gtk::Paned sSplitter1{Gtk::ORIENTATION_VERTICAL};
    Gtk::Notebook sPageControl1;
    Gtk::Box sTabSheetAudio{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box playerSlot_{Gtk::ORIENTATION_VERTICAL};
    std::unique_ptr<TDownload_Frame> DownloadTS_;
    std::unique_ptr<TDownload_FrameView> downloadView_;
    std::unique_ptr<TSearchMusicTabSheetFrame> SearchMusFrame_;
    std::unique_ptr<TSearchMusicTabSheetView> searchView_;
    std::unique_ptr<TPlay_Frame> PlayerFrame_;
    std::unique_ptr<TPlay_FrameView> playerView_;
    std::unique_ptr<TAudioController> AudioController_;
    std::unique_ptr<TPlayerMpris> mpris_;
    struct DownloadTarget;
    std::unique_ptr<DownloadTarget> downloadTarget_;
    std::string playlistFile_;
    bool playlistLoaded_ = false;
    // Writes playlist.jso soon after the tracks change, once it has been read.
    TZrvStoreSaver playlistSaver_{[this] {
        return !playlistLoaded_ || playlistFile_.empty() || !PlayerFrame_ ||
               PlayerFrame_->SavePlaylist(playlistFile_);
    }};
    int width_ = 0;
    void SetWidth(int w);
    void OnResize(Gtk::Allocation& a);
};

// The grip between the tab area and the panel: dragging it sets the panel's width; it shows only
// while the panel is open, so a collapsed panel leaves nothing but its toggle button.
class TPanelSplitter : public Gtk::EventBox {
public:
    static constexpr int kGripWidth = 5;
    TPanelSplitter();
    // Follows the panel's show/hide reports from now on, and its state at once.
    void Attach(TRightPanel& panel);

private:
    TRightPanel* panel_ = nullptr;
    bool dragging_ = false;
    double dragX_ = 0;
    int dragWidth_ = 0;
    bool on_button_press_event(GdkEventButton* e) override;
    bool on_motion_notify_event(GdkEventMotion* e) override;
    bool on_button_release_event(GdkEventButton* e) override;
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    void on_realize() override;
};

} // namespace zrv
