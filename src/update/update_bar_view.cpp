// The update bar: picture, status text, site link, action button and close button above the tabs.
#include "update/update_bar_view.h"

#include <sigc++/adaptors/track_obj.h>

#include "core/log.h"

namespace zrv {

namespace {

void LoadPicture(Gtk::Image& img, const std::string& path) {
    img.set_size_request(174, 44);
    try {
        img.set(Gdk::Pixbuf::create_from_file(path));
    } catch (const Glib::Error& e) {
        // A missing picture leaves its place empty; the text still tells all.
        LogInfo(ELogDomain::Update, "Update bar picture " + path + ": " + e.what().raw());
    }
}

// "http://zorvi.ru/" reads as "zorvi.ru".
std::string SiteCaption(std::string url) {
    for (const char* scheme : {"https://", "http://"})
        if (url.rfind(scheme, 0) == 0) url.erase(0, std::string(scheme).size());
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

} // namespace

TUpdateBar::TUpdateBar(const std::string& siteUrl, const std::string& pictureDir)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), sWebLabel1(siteUrl, SiteCaption(siteUrl)) {
    set_no_show_all(true);
    set_size_request(-1, kHeight);
    set_spacing(4);
    get_style_context()->add_class("zrv-update-bar");

    LoadPicture(ImageWarning, pictureDir + "/warning.png");
    LoadPicture(ImageWait, pictureDir + "/wait.png");
    LoadPicture(ImageNew, pictureDir + "/new.png");
    LoadPicture(ImageOK, pictureDir + "/ok.png");
    LoadPicture(ImageDwnld, pictureDir + "/download.png");
    for (Gtk::Image* img : {&ImageWarning, &ImageWait, &ImageNew, &ImageOK, &ImageDwnld}) {
        img->set_valign(Gtk::ALIGN_CENTER);
        pack_start(*img, false, false);
    }

    Pango::AttrList attrs;
    auto size = Pango::Attribute::create_attr_size_absolute(15 * PANGO_SCALE);
    attrs.insert(size);
    UpdStatus.set_attributes(attrs);
    UpdStatus.set_xalign(0);
    // The window's default width leaves the text little room beside the
    // picture and the buttons: two lines keep the version and the advice
    // readable; only a narrower window cuts them.
    UpdStatus.set_line_wrap(true);
    UpdStatus.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    UpdStatus.set_lines(2);
    UpdStatus.set_ellipsize(Pango::ELLIPSIZE_END);
    UpdStatus.show();
    pack_start(UpdStatus, true, true);

    // Link, action button, close button: always in this order.
    sWebLabel1.set_relief(Gtk::RELIEF_NONE);
    sWebLabel1.set_valign(Gtk::ALIGN_CENTER);
    sWebLabel1.set_visible(!siteUrl.empty());
    sWebLabel1.signal_activate_link().connect(
        [this] {
            sWebLabel1Click();
            return true; // the owner decides where the site opens
        },
        false);
    BtnTryUpdate.set_valign(Gtk::ALIGN_CENTER);
    // Narrow side padding on the buttons: the room goes to the text.
    auto narrow = Gtk::CssProvider::create();
    narrow->load_from_data("button { padding-left: 4px; padding-right: 4px; }");
    for (Gtk::Widget* w :
         std::initializer_list<Gtk::Widget*>{&sWebLabel1, &BtnTryUpdate, &BtnClose})
        w->get_style_context()->add_provider(narrow, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    BtnTryUpdate.signal_clicked().connect([this] { BtnTryUpdate2Click(); });
    imgClose_.set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
    imgClose_.show();
    BtnClose.set_image(imgClose_);
    BtnClose.set_relief(Gtk::RELIEF_NONE);
    BtnClose.set_valign(Gtk::ALIGN_CENTER);
    BtnClose.set_tooltip_text(kUpdBarCloseHint);
    BtnClose.set_focus_on_click(false);
    BtnClose.signal_clicked().connect([this] { BtnCloseClick(); });
    BtnClose.show();
    right_.set_spacing(2);
    right_.set_margin_end(4);
    right_.pack_start(sWebLabel1, false, false);
    right_.pack_start(BtnTryUpdate, false, false);
    right_.pack_start(BtnClose, false, false);
    right_.show();
    pack_end(right_, false, false);
}

Gtk::Image* TUpdateBar::ShownImage() {
    switch (picture()) {
    case TUpdBarPicture::Warning:
        return &ImageWarning;
    case TUpdBarPicture::Wait:
        return &ImageWait;
    case TUpdBarPicture::New:
        return &ImageNew;
    case TUpdBarPicture::OK:
        return &ImageOK;
    default:
        return nullptr;
    }
}

void TUpdateBar::Shown(bool paintNow) {
    Gtk::Image* shown = ShownImage();
    for (Gtk::Image* img : {&ImageWarning, &ImageWait, &ImageNew, &ImageOK, &ImageDwnld})
        img->set_visible(img == shown);
    UpdStatus.set_text(statusText());
    BtnTryUpdate.set_label(buttonCaption());
    BtnTryUpdate.set_visible(buttonVisible());
    if (paintNow) PaintNow();
}

// The caller blocks right after this (extracting the archive): lay out and
// draw the new text now rather than when the loop next runs.
void TUpdateBar::PaintNow() {
    if (!get_realized() || !is_visible()) return;
    Gtk::Container* top = get_toplevel();
    if (top && top->get_is_toplevel()) top->check_resize();
    queue_draw();
    if (auto win = get_window()) {
        gdk_window_process_updates(win->gobj(), TRUE);
        gdk_display_flush(gdk_window_get_display(win->gobj()));
    }
}

void TUpdateBar::HideBar() {
    hide();
}

void ConnectUpdateBar(TUpdateBar& bar, TZrvUpdater& updater, std::function<void()> closeWindow,
                      std::function<void()> openSite) {
    bar.onRestart = [&bar, closeWindow](TUpdateBarModel*) {
        if (!closeWindow) return;
        // Closing tears the bar down; let its click handler end first.
        Glib::signal_idle().connect_once(sigc::track_obj([closeWindow] { closeWindow(); }, bar));
    };
    bar.onOpenSite = [openSite](TUpdateBarModel*) {
        if (openSite) openSite();
    };
    bar.onNeedShow = [&bar](TUpdateBarModel*) { bar.set_visible(bar.NeedShow); };
    bar.SetUpdater(&updater);
}

} // namespace zrv
