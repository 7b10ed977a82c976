// The banner panel at the left of the tab area: one banner picture, the sponsor caption, a hide
// button.
#include "ui/adv_panel_view.h"

namespace zrv {

TAdvPanel::TAdvPanel(const std::string& listFile)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), TAdvPanelModel(listFile) {
    // With no_show_all set, a show_all() on a parent skips this box, so the panel appears only
    // when show() is called on it directly.
    set_no_show_all(true);
    set_size_request(kWidth, -1);
    get_style_context()->add_class("zrv-adv-panel");

    Image1.set_size_request(kImageWidth, kImageHeight);
    imageBox.add(Image1);
    imageBox.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
    // The cursor is set on realize because the event box has no GDK window before then.
    imageBox.signal_realize().connect([this] {
        imageBox.get_window()->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
    });
    imageBox.signal_button_release_event().connect([this](GdkEventButton* e) {
        // Only a left-button release opens the link; for other buttons false lets the event go on
        // to other handlers.
        if (e->button != 1) return false;
        Image1Click();
        return true;
    });
    frame_.set_shadow_type(Gtk::SHADOW_IN);
    frame_.set_margin_start(6);
    frame_.set_margin_end(6);
    frame_.set_margin_top(6);
    frame_.add(imageBox);

    imgHide_.set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_MENU);
    sSpeedButton1.set_image(imgHide_);
    sSpeedButton1.set_relief(Gtk::RELIEF_NONE);
    sSpeedButton1.set_focus_on_click(false);
    sSpeedButton1.set_tooltip_text(kAdvHideHint);
    sSpeedButton1.signal_clicked().connect([this] { sSpeedButton1Click(); });
    sLabel1.set_text(kAdvCaption);
    bottom_.set_margin_start(6);
    bottom_.set_margin_end(6);
    bottom_.pack_start(sSpeedButton1, false, false);
    bottom_.pack_end(sLabel1, false, false);

    pack_start(frame_, false, false);
    pack_start(bottom_, false, false);
    // Everything inside shows with the panel; only the panel itself waits.
    frame_.show_all();
    bottom_.show_all();
}

void TAdvPanel::AdvImageReady(GdkPixbuf* image) {
    // With take_copy true the wrapper adds its own reference, so the image widget holds the
    // picture while the manager keeps its slot.
    Image1.set(Glib::wrap(image, true));
}

void TAdvPanel::HidePanel() {
    hide();
}

void ConnectAdvPanel(TAdvPanel& panel, std::function<void(const std::string& url)> openUrl) {
    // openUrl is captured by value; an empty function turns the click into nothing.
    panel.onOpenAdv = [openUrl](TAdvPanelModel*, const std::string& url) {
        if (openUrl) openUrl(url);
    };
}

} // namespace zrv
