// The navigation bar: back, forward, refresh/stop, the address field with its go button, the star.
#pragma once

#include <gtkmm.h>

#include "browser/navbar.h"

namespace zrv {

class TNavbar : public Gtk::EventBox, public TNavbarModel {
public:
    static constexpr int kHeight = 39;

    TNavbar();

    // The widgets, public so tests (and the skins) can reach them.
    Gtk::Button sSB_Back, sSB_Forward, sSB_Refresh, btnGO, sSB_Favorites;
    Gtk::Entry edURL;
    // The zoom level beside the field (hidden at 100 %), the load progress under it.
    Gtk::Label zoomLabel;
    Gtk::ProgressBar progress;

    // Puts the keyboard focus into the address field (the new-tab page does).
    void FocusUrl();

protected:
    void Changed(bool textToo) override;
    bool on_leave_notify_event(GdkEventCrossing* e) override;

private:
    Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL}, left_{Gtk::ORIENTATION_HORIZONTAL},
        middle_{Gtk::ORIENTATION_HORIZONTAL}, right_{Gtk::ORIENTATION_HORIZONTAL},
        field_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Image imgBack_, imgForward_, imgRefresh_, imgGo_, imgStar_;
    bool settingText_ = false;

    bool FieldPress(GdkEventButton* e);
    bool FieldFocusIn(GdkEventFocus* e);
    void SelectAllIfFocused();
};

} // namespace zrv
