// The navigation bar's widgets: they show the model's state and forward clicks and typing to it.
#include "browser/navbar_view.h"

#include "core/log.h"

namespace zrv {

namespace {

// The bar's image list: refresh, stop, empty star, filled star.
const char* const kImageIcons[] = {"view-refresh-symbolic", "process-stop-symbolic",
                                   "non-starred-symbolic", "starred-symbolic"};

template <class F> void Dispatch(F&& f) {
    try {
        f();
    } catch (...) {
        LogInfo(ELogDomain::Browser,
                std::string("a navigation bar action failed: ") + CurrentExceptionText());
    }
}

void SizeButton(Gtk::Button& b, Gtk::Image& img, const char* icon, int w, int h) {
    img.set_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    b.set_image(img);
    b.set_relief(Gtk::RELIEF_NONE);
    b.set_size_request(w, h);
    b.set_valign(Gtk::ALIGN_CENTER);
    b.set_can_focus(false);
}

} // namespace

TNavbar::TNavbar() {
    set_name("zrv-navbar");
    set_size_request(-1, kHeight);
    set_valign(Gtk::ALIGN_START);
    set_vexpand(false);
    add_events(Gdk::LEAVE_NOTIFY_MASK);

    SizeButton(sSB_Back, imgBack_, "go-previous-symbolic", 38, 33);
    SizeButton(sSB_Forward, imgForward_, "go-next-symbolic", 38, 33);
    SizeButton(sSB_Refresh, imgRefresh_, kImageIcons[niRefresh], 38, 33);
    SizeButton(btnGO, imgGo_, "go-jump-symbolic", 66, 33);
    SizeButton(sSB_Favorites, imgStar_, kImageIcons[niStarEmpty], 53, 31);
    sSB_Back.set_tooltip_text("Назад");
    sSB_Forward.set_tooltip_text("Вперёд");

    left_.set_size_request(125, -1);
    left_.pack_start(sSB_Back, Gtk::PACK_SHRINK, 2);
    left_.pack_start(sSB_Forward, Gtk::PACK_SHRINK, 0);
    left_.pack_start(sSB_Refresh, Gtk::PACK_SHRINK, 2);

    edURL.set_placeholder_text("Наберите строку для поиска или адрес");
    edURL.set_size_request(246, -1);
    edURL.set_valign(Gtk::ALIGN_CENTER);
    edURL.override_font(Pango::FontDescription("Sans 10"));
    // The bar sits right under the field and takes no height of its own
    // worth mentioning, so the row does not move when it shows.
    progress.get_style_context()->add_class("zrv-load-progress");
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".zrv-load-progress, .zrv-load-progress trough, .zrv-load-progress "
                        "progress { min-height: 2px; padding: 0; margin: 0; border: none; }");
    progress.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    progress.set_no_show_all(true);
    field_.set_valign(Gtk::ALIGN_CENTER);
    field_.pack_start(edURL, Gtk::PACK_SHRINK);
    field_.pack_start(progress, Gtk::PACK_SHRINK);
    zoomLabel.set_no_show_all(true);
    zoomLabel.set_tooltip_text("Масштаб страницы (Ctrl+0 — исходный)");
    middle_.pack_start(field_, Gtk::PACK_EXPAND_WIDGET);
    middle_.pack_start(zoomLabel, Gtk::PACK_SHRINK, 4);
    middle_.pack_start(btnGO, Gtk::PACK_SHRINK, 2);

    right_.set_size_request(115, -1);
    right_.pack_start(sSB_Favorites, Gtk::PACK_SHRINK, 6);

    row_.pack_start(left_, Gtk::PACK_SHRINK);
    row_.pack_start(middle_, Gtk::PACK_EXPAND_WIDGET);
    row_.pack_start(right_, Gtk::PACK_SHRINK);
    add(row_);

    sSB_Back.signal_clicked().connect([this] { Dispatch([this] { BackClick(); }); });
    sSB_Forward.signal_clicked().connect([this] { Dispatch([this] { ForwardClick(); }); });
    sSB_Refresh.signal_clicked().connect([this] { Dispatch([this] { RefreshClick(); }); });
    sSB_Favorites.signal_clicked().connect([this] { Dispatch([this] { StarClick(); }); });
    btnGO.signal_clicked().connect([this] { Dispatch([this] { Go(); }); });
    // Enter goes; the entry's own activation does nothing else.
    edURL.signal_activate().connect([this] { Dispatch([this] { Go(); }); });
    edURL.signal_changed().connect([this] {
        if (!settingText_) Dispatch([this] { TextEdited(edURL.get_text()); });
    });
    edURL.signal_button_press_event().connect(sigc::mem_fun(*this, &TNavbar::FieldPress), false);
    edURL.signal_focus_in_event().connect(sigc::mem_fun(*this, &TNavbar::FieldFocusIn), false);

    Changed(true);
    show_all_children();
}

void TNavbar::Changed(bool textToo) {
    sSB_Back.set_sensitive(BackEnabled());
    sSB_Forward.set_sensitive(ForwardEnabled());
    sSB_Refresh.set_sensitive(RefreshEnabled());
    imgRefresh_.set_from_icon_name(kImageIcons[RefreshImage()], Gtk::ICON_SIZE_LARGE_TOOLBAR);
    sSB_Refresh.set_tooltip_text(RefreshImage() == niStop ? "Остановить" : "Обновить");
    sSB_Favorites.set_sensitive(StarEnabled());
    imgStar_.set_from_icon_name(kImageIcons[StarImage()], Gtk::ICON_SIZE_LARGE_TOOLBAR);
    zoomLabel.set_text(ZoomText());
    zoomLabel.set_visible(!ZoomText().empty());
    progress.set_fraction(Progress());
    progress.set_visible(ProgressVisible());
    if (textToo && edURL.get_text() != Text()) {
        settingText_ = true;
        edURL.set_text(Text());
        settingText_ = false;
    }
}

void TNavbar::FocusUrl() {
    edURL.grab_focus();
}

bool TNavbar::FieldPress(GdkEventButton* e) {
    if (e->type != GDK_BUTTON_PRESS || e->button != 1) return false;
    if (!FieldClicked()) return false;
    // First click after coming back to the bar: take the whole text and keep
    // the entry from placing the caret.
    edURL.grab_focus();
    edURL.select_region(0, -1);
    return true;
}

bool TNavbar::FieldFocusIn(GdkEventFocus*) {
    // After the toolkit's own focus handling, which may place the caret.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &TNavbar::SelectAllIfFocused));
    return false;
}

void TNavbar::SelectAllIfFocused() {
    if (edURL.has_focus()) edURL.select_region(0, -1);
}

bool TNavbar::on_leave_notify_event(GdkEventCrossing* e) {
    // Moving onto one of the bar's own widgets is no leaving.
    if (e->detail != GDK_NOTIFY_INFERIOR) PointerLeftBar();
    return false;
}

} // namespace zrv
