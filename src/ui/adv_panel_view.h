// The banner panel at the left of the tab area: one banner picture, the sponsor caption, a hide
// button.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "ui/adv_panel.h"

namespace zrv {

// Created hidden and kept out of show_all(): the owner decides when it shows.
class TAdvPanel : public Gtk::Box, public TAdvPanelModel {
public:
    static constexpr int kWidth = 254;
    static constexpr int kImageWidth = 240, kImageHeight = 400;

    explicit TAdvPanel(const std::string& listFile = kAdvListFile);

    // The widgets, public so tests (and the skins) can reach them.
    Gtk::EventBox imageBox;
    Gtk::Image Image1;
    Gtk::Label sLabel1;
    Gtk::Button sSpeedButton1;

protected:
    void AdvImageReady(GdkPixbuf* image) override;
    void HidePanel() override;

private:
    Gtk::Frame frame_;
    Gtk::Box inner_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box bottom_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Image imgHide_;
};

// The main window's part: a click on the banner opens its address through
// `openUrl` (a new browser tab).
void ConnectAdvPanel(TAdvPanel& panel, std::function<void(const std::string& url)> openUrl);

} // namespace zrv
