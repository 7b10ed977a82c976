// The update bar: picture, status text, site link, action button and close button above the tabs.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "update/update_bar.h"

namespace zrv {

// Keeps itself out of show_all(): only the updater's state decides whether
// the bar is on screen.
class TUpdateBar : public Gtk::Box, public TUpdateBarModel {
public:
    static constexpr int kHeight = 52;

    // `siteUrl` is the product site the link names; the pictures are
    // warning.png, wait.png, new.png, ok.png and download.png in `pictureDir`.
    explicit TUpdateBar(const std::string& siteUrl = "",
                        const std::string& pictureDir = "./data/update");

    // The widgets, public so tests (and the skins) can reach them.
    Gtk::Image ImageWarning, ImageWait, ImageNew, ImageOK, ImageDwnld;
    Gtk::Label UpdStatus;
    Gtk::LinkButton sWebLabel1;
    Gtk::Button BtnTryUpdate, BtnClose;

    // The picture on show (null when none is).
    Gtk::Image* ShownImage();

protected:
    void Shown(bool paintNow) override;
    void HideBar() override;

private:
    Gtk::Box right_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Image imgClose_;

    void PaintNow();
};

// The main window's part: the bar's restart closes the window (`closeWindow`,
// called from the main loop once the click is over), its link opens the
// product site (`openSite`), its wish to be seen sets its visibility; then
// the updater is handed over, which starts the first check. The updater must
// outlive the bar.
void ConnectUpdateBar(TUpdateBar& bar, TZrvUpdater& updater, std::function<void()> closeWindow,
                      std::function<void()> openSite);

} // namespace zrv
