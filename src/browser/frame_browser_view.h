// The window part of a browser tab: the engine view, the status line under the pointer, the context
// menu, F5, the find bar, Ctrl+wheel zoom and the bar that asks for a site's permission.
#pragma once

#include <gtkmm.h>

#include <deque>

#include "browser/browser_popup_view.h"
#include "browser/frame_browser.h"

namespace zrv {

class TFrameBrowserView : public Gtk::Overlay {
public:
    // Takes over the frame's view events; the frame must outlive this widget.
    explicit TFrameBrowserView(TFrameBrowser& frame);

    TBrowserPopup BrowsePopup;
    Gtk::Label& statusPanel() { return StatusPanel; }

    // The find bar above the page: its field, buttons and match count.
    Gtk::Entry findEntry;
    Gtk::Button findPrev, findNext, findClose;
    Gtk::Label findCount;
    void OpenFind();
    void CloseFind();
    bool FindOpen() const { return findBar_.get_visible(); }
    // The permission question and its answers.
    Gtk::Label permText;
    Gtk::Button permAllow{"Разрешить"}, permDeny{"Запретить"};
    bool Asking() const { return permBar_.get_visible(); }

    // "Совпадений: 3", "Не найдено"; "" for an empty field.
    static std::string FindCountText(const std::string& text, int matches);

private:
    TFrameBrowser& frame_;
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box findBar_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Box permBar_{Gtk::ORIENTATION_HORIZONTAL};
    // Questions wait their turn; the first one is on the bar.
    std::deque<std::pair<std::string, TPermissionAnswer>> questions_;
    Gtk::Image imgPrev_, imgNext_, imgClose_;
    Gtk::Box holder_;
    double smoothScroll_ = 0; // Ctrl+touchpad scrolling not yet turned into a zoom step
    Gtk::Label StatusPanel;
    void PlaceView(TBrowserView* view);
    void ShowStatus(const std::string& text);
    void BuildFindBar();
    void BuildPermissionBar();
    void Ask(const std::string& question, TPermissionAnswer answer);
    void Answer(bool allow);
    void FindStep(bool forward);
    bool FindKey(GdkEventKey* e);
    bool Scroll(GdkEventScroll* e);
};

} // namespace zrv
