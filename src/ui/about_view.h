// The About page: a draggable panel with the program's picture, version, developers and links.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "ui/about.h"

namespace zrv {

class TFrameAbout;
using TAboutEvent = std::function<void(TFrameAbout* sender)>;

class TFrameAbout : public Gtk::ScrolledWindow {
public:
    static constexpr int kPanelW = 585, kPanelH = 340;

    TFrameAbout();

    Gtk::Label lblVersion, sWebLabel1, sWebLabel2;
    TAboutEvent OnShowAuthor; // the first developer's link
    TAboutEvent OnShowSite;   // the product site's link

    // The panel's place in the page (tests, and keeping it after a resize).
    void PanelPosition(int& x, int& y) const;
    Gtk::EventBox& TitleBar() { return title_; }

protected:
    void on_size_allocate(Gtk::Allocation& a) override;

private:
    Gtk::Layout layout_;
    Gtk::EventBox panel_, title_;
    Gtk::Box panelBox_{Gtk::ORIENTATION_VERTICAL}, body_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::DrawingArea picture_, icon_;
    Gtk::Frame group_;
    Gtk::Box groupBox_{Gtk::ORIENTATION_VERTICAL}, versionRow_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Label caption_, developers_, otherDevs_, credits_;
    TAboutPanelDrag drag_;
    int panelX_ = 0, panelY_ = 0;
    bool moved_ = false;

    bool DrawPicture(const Cairo::RefPtr<Cairo::Context>& cr);
    bool DrawIcon(const Cairo::RefPtr<Cairo::Context>& cr);
    bool TitlePress(GdkEventButton* e);
    bool TitleMotion(GdkEventMotion* e);
    bool TitleRelease(GdkEventButton* e);
    void PlacePanel(int x, int y);
};

} // namespace zrv
