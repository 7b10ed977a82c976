// The collapsible panel at the right edge.
#include "music/right_panel_view.h"

#include <algorithm>

#include "core/atomic_file.h"
#include "core/settings.h"
#include "downloads/download_frame.h"
#include "downloads/download_frame_view.h"
#include "music/audio_controller.h"
#include "music/play_frame.h"
#include "music/play_frame_view.h"
#include "music/player_mpris.h"
#include "music/search_music_tab_sheet.h"
#include "music/search_music_view.h"

namespace zrv {

namespace {
// Five lines of one character: the toggle button's caption.
std::string Arrows(const char* c) {
    std::string s;
    for (int i = 0; i < 5; ++i)
        s += std::string(i ? "\n" : "") + c;
    return s;
}
} // namespace

// The controller hands its finds to the download list.
struct TRightPanel::DownloadTarget : TAudioDownloadTarget {
    TDownload_Frame& list;
    explicit DownloadTarget(TDownload_Frame& l) : list(l) {}
    void AddVKMusic(const std::string& url, const std::string& artist,
                    const std::string& title) override {
        list.AddVKMusic(url, artist, title);
    }
    void AddAlbum(const TDownloadAlbum& album) override {
        TDownloadAlbum copy = album;
        list.AddAlbum(copy);
    }
};

TRightPanel::TRightPanel(TAudioLibrary& audio, const std::string& vkBase, TCookieSource cookies,
                         std::string playlistFile, const TCatalogueHosts& catalogue)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), playlistFile_(std::move(playlistFile)) {
    get_style_context()->add_class("zrv-right-panel");
    rPanelShowHide.set_size_request(kToggleWidth, -1);
    rPanelShowHide.set_relief(Gtk::RELIEF_NONE);
    {
        // A strip of arrows, no wider than its width: the theme's button padding would triple it.
        auto css = Gtk::CssProvider::create();
        css->load_from_data("button { padding: 0; margin: 0; min-width: 0; border-width: 0; }"
                            "label { font-size: 7pt; }");
        rPanelShowHide.get_style_context()->add_provider(css,
                                                         GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        toggleCaption_.get_style_context()->add_provider(css,
                                                         GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    rPanelShowHide.add(toggleCaption_);
    rPanelShowHide.signal_clicked().connect([this] { rPanelShowHideClick(); });
    pack_end(rPanelShowHide, false, false);
    pack_start(FramePanel, true, true);

    SearchMusFrame_ = std::make_unique<TSearchMusicTabSheetFrame>(catalogue);
    searchView_ = std::make_unique<TSearchMusicTabSheetView>(*SearchMusFrame_);
    sTabSheetAudio.pack_start(*searchView_, true, true);
    DownloadTS_ = std::make_unique<TDownload_Frame>();
    DownloadTS_->configDownloadDir();
    downloadView_ = std::make_unique<TDownload_FrameView>(*DownloadTS_);
    sPageControl1.append_page(sTabSheetAudio, "Аудио");
    sPageControl1.append_page(*downloadView_, "Загрузки");
    // The player below the pages; its download button feeds the list.
    PlayerFrame_ = std::make_unique<TPlay_Frame>(audio);
    PlayerFrame_->onDownload = [this](void*, const std::string& url, const std::string& artist,
                                      const std::string& title) {
        DownloadTS_->AddVKMusic(url, artist, title);
    };
    // The playing track's artist opens in the music search.
    PlayerFrame_->onSearchMusicInfo = [this](void*, const std::string& artist,
                                             const std::string& title) {
        SearchMusFrame_->doVKNewTrack(artist, title);
    };
    // Changes made while the saved playlist is read in are the file's own.
    PlayerFrame_->onPlaylistChange = [this](TPlay_Frame*) {
        if (playlistLoaded_) playlistSaver_.markChanged();
    };
    playerView_ = std::make_unique<TPlay_FrameView>(*PlayerFrame_);
    playerSlot_.pack_start(*playerView_, true, true);
    mpris_ = std::make_unique<TPlayerMpris>(*PlayerFrame_);
    sSplitter1.pack1(sPageControl1, true, false);
    sSplitter1.pack2(playerSlot_, false, false);
    FramePanel.pack_start(sSplitter1, true, true);
    show_all_children();
    // The pages were hidden when added, so the notebook did not pick the first one itself.
    sPageControl1.set_current_page(0);
    signal_size_allocate().connect([this](Gtk::Allocation& a) { OnResize(a); }, false);

    AudioController_ = std::make_unique<TAudioController>(vkBase, std::move(cookies));
    TSearchMusicDiscographyFrame& albums =
        *SearchMusFrame_->SearchMusicArtist_Frame->DiscographyFrame;
    AudioController_->setAlbums(albums.View.get(), &albums.Model);
    AudioController_->setPlayer(PlayerFrame_.get());
    downloadTarget_ = std::make_unique<DownloadTarget>(*DownloadTS_);
    AudioController_->setDownloader(downloadTarget_.get());

    // The stored state; no one listens to onShowHide yet.
    if (GetSettings().getInt("RPanel.Hidden") != 0)
        hidePanel();
    else
        showPanel();
}

TRightPanel::~TRightPanel() {
    // The controller first (it drops pending lookups), then the playlist is saved.
    AudioController_.reset();
    playlistSaver_.flush();
    mpris_.reset();
    playerView_.reset();
    PlayerFrame_.reset();
    searchView_.reset();
    SearchMusFrame_.reset();
    downloadTarget_.reset();
    downloadView_.reset();
    DownloadTS_.reset();
}

// The width is asked for, not taken as a minimum the user could only drag beyond: the panel does
// not expand, so its request is its width, and a narrower one shrinks it again.
void TRightPanel::SetWidth(int w) {
    width_ = w;
    set_size_request(w, -1);
}

int TRightPanel::ClampWidth(int width) {
    return std::clamp(width - kToggleWidth, kMinWidth, kMaxWidth) + kToggleWidth;
}

void TRightPanel::ResizeTo(int width) {
    if (FramePanel.get_visible()) SetWidth(ClampWidth(width));
}

void TRightPanel::showPanel() {
    int w = GetSettings().getInt("RPanel.Width");
    SetWidth(ClampWidth(w));
    FramePanel.show();
    toggleCaption_.set_text(Arrows(">"));
    if (onShowHide) onShowHide(this, true);
}

void TRightPanel::hidePanel() {
    FramePanel.hide();
    SetWidth(kToggleWidth);
    toggleCaption_.set_text(Arrows("<"));
    if (onShowHide) onShowHide(this, false);
}

void TRightPanel::rPanelShowHideClick() {
    if (FramePanel.get_visible()) {
        GetSettings().setInt("RPanel.Hidden", 1);
        hidePanel();
    } else {
        GetSettings().setInt("RPanel.Hidden", 0);
        showPanel();
    }
}

void TRightPanel::LoadPlaylist() {
    PlayerFrame_->LoadPlaylist(playlistFile_);
    playlistLoaded_ = true;
    // A missing or set-aside file is written anew.
    if (!FileExists(playlistFile_)) playlistSaver_.markChanged();
}

void TRightPanel::ShowDownloads() {
    GetSettings().setInt("RPanel.Hidden", 0);
    showPanel();
    sPageControl1.set_current_page(1);
}

void TRightPanel::OnResize(Gtk::Allocation& a) {
    if (FramePanel.get_visible() && a.get_width() > kToggleWidth)
        GetSettings().setInt("RPanel.Width", a.get_width());
}

TPanelSplitter::TPanelSplitter() {
    set_size_request(kGripWidth, -1);
    set_no_show_all(true); // shown and hidden with the panel only
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
    get_style_context()->add_class("zrv-panel-splitter");
}

void TPanelSplitter::Attach(TRightPanel& panel) {
    panel_ = &panel;
    panel.onShowHide = [this](TRightPanel*, bool visible) { set_visible(visible); };
    set_visible(panel.BodyVisible());
}

void TPanelSplitter::on_realize() {
    Gtk::EventBox::on_realize();
    get_window()->set_cursor(Gdk::Cursor::create(get_display(), "col-resize"));
}

bool TPanelSplitter::on_button_press_event(GdkEventButton* e) {
    if (e->button != 1 || !panel_) return false;
    dragging_ = true;
    dragX_ = e->x_root;
    dragWidth_ = panel_->PanelWidth();
    return true;
}

bool TPanelSplitter::on_motion_notify_event(GdkEventMotion* e) {
    if (!dragging_ || !panel_) return false;
    // The panel sits right of the grip: moving left widens it.
    panel_->ResizeTo(dragWidth_ + int(dragX_ - e->x_root));
    return true;
}

bool TPanelSplitter::on_button_release_event(GdkEventButton* e) {
    if (e->button != 1) return false;
    dragging_ = false;
    return true;
}

// A column of dots in the middle, the usual sign of something to grab.
bool TPanelSplitter::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    const int w = get_allocated_width(), h = get_allocated_height();
    auto ctx = get_style_context();
    ctx->render_background(cr, 0, 0, w, h);
    Gdk::RGBA c = ctx->get_color(ctx->get_state());
    cr->set_source_rgba(c.get_red(), c.get_green(), c.get_blue(), 0.5);
    for (int i = -2; i <= 2; ++i)
        cr->arc(w / 2.0, h / 2.0 + i * 5, 1.0, 0, 2 * G_PI);
    cr->fill();
    return true;
}

} // namespace zrv
