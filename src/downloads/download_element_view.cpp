// The row of one download.
#include "downloads/download_element_view.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace zrv {

namespace {
// Pictures of the action button by state: downloading, queued, stopped.
const char* const kActionIcons[] = {"media-playback-start", "document-open-recent",
                                    "media-playback-stop"};

// The row packs six texts into 64 pixels: its small texts and the gauge use
// a smaller face than the desktop's, as download lists do.
void UseSmallType(std::initializer_list<Gtk::Widget*> widgets) {
    static Glib::RefPtr<Gtk::CssProvider> css = [] {
        auto p = Gtk::CssProvider::create();
        p->load_from_data(".zrv-download-small { font-size: 8pt; }"
                          " progressbar.zrv-download-small trough,"
                          " progressbar.zrv-download-small progress { min-height: 4px; }");
        return p;
    }();
    for (auto* w : widgets) {
        w->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        w->get_style_context()->add_class("zrv-download-small");
    }
}
} // namespace

TDownload_ElementView::TDownload_ElementView(TDownload_Element& element) : element_(element) {
    set_size_request(-1, kHeight);
    add(fixed_);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);

    action_.set_image(actionImage_);
    action_.set_relief(Gtk::RELIEF_NONE);
    action_.set_size_request(36, 36);
    Place(action_, 2, 14);
    action_.signal_clicked().connect([this] { Later([](auto& e) { e.sSB_ActionClick(); }); });
    action_.signal_button_release_event().connect(
        sigc::mem_fun(*this, &TDownload_ElementView::OnActionRelease), false);

    pictureImage_.set_size_request(56, 60);
    picture_.add(pictureImage_);
    picture_.set_tooltip_text("Открыть");
    Place(picture_, 0, 2);
    picture_.add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
    picture_.signal_button_release_event().connect([this](GdkEventButton* e) {
        if (e->button == 1) element_.Image1Click();
        return true;
    });
    picture_.signal_enter_notify_event().connect([this](GdkEventCrossing*) {
        hover_ = true;
        Refresh();
        return false;
    });
    picture_.signal_leave_notify_event().connect([this](GdkEventCrossing*) {
        hover_ = false;
        Refresh();
        return false;
    });

    fileName_.set_use_underline(false);
    fileName_.set_ellipsize(Pango::ELLIPSIZE_END);
    fileName_.set_xalign(0);
    fileName_.set_size_request(230, -1);
    Place(fileName_, 40, 4);
    size_.set_tooltip_text("Загружено/Размер");
    // A failure's reason takes the sizes' place: it is cut at the buttons,
    // whole in the tooltip, and never widens the panel.
    size_.set_xalign(0);
    time_.set_xalign(0);
    // Size and time share one row, so a long size pushes the time along
    // instead of running into it.
    sizeRow_.set_spacing(12);
    sizeRow_.pack_start(size_, Gtk::PACK_SHRINK);
    sizeRow_.pack_start(time_, Gtk::PACK_SHRINK);
    Place(sizeRow_, 44, 38);
    speed_.set_tooltip_text("Скорость загрузки");
    speedRow_.set_spacing(4);
    speedRow_.pack_start(speedCaption_, Gtk::PACK_SHRINK);
    speedRow_.pack_start(speed_, Gtk::PACK_SHRINK);
    Place(speedRow_, 44, 51);
    time_.set_tooltip_text("Осталось времени");
    UseSmallType({&size_, &speedCaption_, &speed_, &time_, &gauge_});
    gauge_.set_show_text(true);
    gauge_.set_size_request(230, 8);
    Place(gauge_, 40, 19);

    cancelImage_.set_from_icon_name("window-close", Gtk::ICON_SIZE_MENU);
    cancel_.set_image(cancelImage_);
    cancel_.set_relief(Gtk::RELIEF_NONE);
    cancel_.set_tooltip_text("Отменить загрузку");
    Place(cancel_, 276, 4);
    // The element leaves the list (and this row goes) once the click is over.
    cancel_.signal_clicked().connect([this] { Later([](auto& e) { e.sSpeedButton9Click(); }); });
    folderImage_.set_from_icon_name("folder-open", Gtk::ICON_SIZE_MENU);
    folder_.set_image(folderImage_);
    folder_.set_relief(Gtk::RELIEF_NONE);
    folder_.set_tooltip_text("Открыть папку с файлом");
    Place(folder_, 276, 32);
    folder_.signal_clicked().connect([this] { element_.sSpeedButton10Click(); });

    for (auto* item : {&startItem_, &queueItem_, &stopItem_})
        menu_.append(*item);
    startItem_.signal_activate().connect([this] { Later([](auto& e) { e.start(); }); });
    queueItem_.signal_activate().connect([this] { Later([](auto& e) { e.pause(); }); });
    stopItem_.signal_activate().connect([this] { Later([](auto& e) { e.stop(); }); });
    menu_.show_all();

    signal_button_press_event().connect(sigc::mem_fun(*this, &TDownload_ElementView::OnPress));
    signal_motion_notify_event().connect(sigc::mem_fun(*this, &TDownload_ElementView::OnMotion));
    signal_button_release_event().connect(sigc::mem_fun(*this, &TDownload_ElementView::OnRelease));

    element_.onDisplayChange = [this](TDownload_Element*) { Refresh(); };
    // Which of these show depends on the state alone: a show_all() of the
    // window around the list (at start, with finished rows restored) must
    // not bring back a finished row's progress bar and speed.
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&action_, &gauge_, &speedCaption_,
                                                              &speed_, &picture_})
        w->set_no_show_all(true);
    pictureImage_.show();
    show_all();
    Refresh();
}

TDownload_ElementView::~TDownload_ElementView() {
    element_.onDisplayChange = nullptr;
}

void TDownload_ElementView::Place(Gtk::Widget& w, int x, int y) {
    fixed_.put(w, x, y);
}

void TDownload_ElementView::Later(std::function<void(TDownload_Element&)> fn) {
    // Run after the toolkit has finished with the event: the handler may
    // remove the element, and with it this row. A second click queued
    // behind a cancel finds the element gone and does nothing.
    TDownload_Element* el = &element_;
    std::weak_ptr<bool> alive = element_.lifetime();
    Glib::signal_idle().connect_once([el, fn, alive] {
        if (!alive.expired()) fn(*el);
    });
}

bool TDownload_ElementView::OnActionRelease(GdkEventButton* e) {
    if (e->button == 3) {
        Later([](auto& el) { el.sSB_ActionClick(); });
        return true;
    }
    return false;
}

bool TDownload_ElementView::OnPress(GdkEventButton* e) {
    if (e->button == 3 && !element_.finished()) {
        menu_.popup_at_pointer(reinterpret_cast<GdkEvent*>(e));
        return true;
    }
    if (e->button == 1) dragging_ = true;
    return false;
}

bool TDownload_ElementView::OnMotion(GdkEventMotion* e) {
    if (dragging_ && onDragMove) onDragMove(this, e->y_root);
    return false;
}

bool TDownload_ElementView::OnRelease(GdkEventButton*) {
    dragging_ = false;
    return false;
}

void TDownload_ElementView::Refresh() {
    const auto& d = element_.display();
    if (shownCaption_ != d.fileNameCaption) {
        shownCaption_ = d.fileNameCaption;
        // The caption doubles "&" for toolkits that take it as a mnemonic; GTK
        // shows the text as it is, with Pango markup for the bold face.
        std::string plain;
        for (size_t i = 0; i < d.fileNameCaption.size(); ++i) {
            plain += d.fileNameCaption[i];
            if (d.fileNameCaption[i] == '&' && i + 1 < d.fileNameCaption.size() &&
                d.fileNameCaption[i + 1] == '&')
                ++i;
        }
        fileName_.set_markup("<b>" + Glib::Markup::escape_text(plain) + "</b>");
    }
    if (size_.get_text() != d.sizeText) {
        size_.set_text(d.sizeText);
        size_.set_tooltip_text(element_.state() == desFailed ? d.sizeText : "Загружено/Размер");
    }
    if (speed_.get_text() != d.speedText) speed_.set_text(d.speedText);
    if (time_.get_text() != d.timeText) time_.set_text(d.timeText);
    if (d.progress != shownProgress_) {
        shownProgress_ = d.progress;
        gauge_.set_fraction(d.progress / 100.0);
        gauge_.set_text(std::to_string(d.progress) + "%");
    }

    int state = element_.state();
    if (state != shownState_ && state <= desStopped) {
        actionImage_.set_from_icon_name(kActionIcons[state], Gtk::ICON_SIZE_LARGE_TOOLBAR);
        action_.set_tooltip_text(d.actionHint);
    }
    shownState_ = state;
    // The layout changes only between the active and the finished states;
    // setting it again at every progress tick would lay the row out anew
    // each time, on the loop that also reads the downloads.
    const bool finished = element_.finished();
    int layout = (state == desCompleted ? 1 : 0) | (state == desFailed ? 2 : 0) | (hover_ ? 4 : 0);
    if (layout != shownLayout_) {
        shownLayout_ = layout;
        // An active row has the action button, the progress bar and the speed;
        // a finished one a picture (open the file, or the error) in their place.
        action_.set_visible(!finished);
        gauge_.set_visible(!finished);
        speedCaption_.set_visible(!finished);
        speed_.set_visible(!finished);
        picture_.set_visible(finished);
        if (state == desFailed)
            pictureImage_.set_from_icon_name("dialog-error", Gtk::ICON_SIZE_DIALOG);
        else if (state == desCompleted)
            pictureImage_.set_from_icon_name(hover_ ? "document-open-symbolic" : "document-open",
                                             Gtk::ICON_SIZE_DIALOG);
        // Finished rows move their texts right of the picture.
        int shift = finished ? 37 : 0;
        fixed_.move(fileName_, finished ? 60 : 40, 4);
        fileName_.set_size_request(finished ? 212 : 230, -1); // up to the buttons
        // Right of the picture there is no room for both on one line: finished
        // rows give the time a line of its own.
        sizeRow_.set_orientation(finished ? Gtk::ORIENTATION_VERTICAL
                                          : Gtk::ORIENTATION_HORIZONTAL);
        sizeRow_.set_spacing(finished ? 0 : 12);
        // An active row's sizes keep their natural width; a finished row's
        // text gets the room up to the buttons and no more.
        size_.set_ellipsize(finished ? Pango::ELLIPSIZE_END : Pango::ELLIPSIZE_NONE);
        size_.set_size_request(finished ? 276 - (44 + shift) - 4 : -1, -1);
        fixed_.move(sizeRow_, 44 + shift, finished ? 30 : 38);
    }
    set_visible(!d.hidden);
}

} // namespace zrv
