// The collapsible panel at the right edge: music search and downloads on two pages, the player
// below.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

namespace zrv {

class TDownload_Frame;
class TDownload_FrameView;

class TRightPanel : public Gtk::Box {
public:
    static constexpr int kMinWidth = 247, kMaxWidth = 626, kToggleWidth = 12, kMinOpenWidth = 100;

    TRightPanel();
    ~TRightPanel() override;

    void showPanel();
    void hidePanel();
    void rPanelShowHideClick();
    // A download request from a page: open on the downloads page, remembered as open.
    void ShowDownloads();
    bool BodyVisible() const { return FramePanel.get_visible(); }
    int PanelWidth() const { return width_; }

    TDownload_Frame& DownloadTS() { return *DownloadTS_; }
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
    int width_ = 0;
    void SetWidth(int w);
    void OnResize(Gtk::Allocation& a);
};

} // namespace zrv
