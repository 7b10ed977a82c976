// The window part of a browser tab.
#include "browser/frame_browser_view.h"

#include <gdk/gdkkeysyms.h>

namespace zrv {

// The frame's callbacks are assigned below and overwrite any handlers set before, so only one such
// widget can serve a frame at a time.
TFrameBrowserView::TFrameBrowserView(TFrameBrowser& frame) : frame_(frame) {
    BuildFindBar();
    BuildPermissionBar();
    // The packing order sets the layout from top to bottom: the permission bar, then the find bar,
    // then the holder, which takes the rest of the height.
    column_.pack_start(permBar_, Gtk::PACK_SHRINK);
    column_.pack_start(findBar_, Gtk::PACK_SHRINK);
    column_.pack_start(holder_, Gtk::PACK_EXPAND_WIDGET);
    add(column_);
    StatusPanel.set_halign(Gtk::ALIGN_START);
    StatusPanel.set_valign(Gtk::ALIGN_END);
    StatusPanel.set_margin_start(2);
    StatusPanel.set_size_request(450, 17);
    StatusPanel.set_xalign(0.0);
    StatusPanel.set_ellipsize(Pango::ELLIPSIZE_END);
    StatusPanel.get_style_context()->add_class("zrv-status");
    // With no_show_all, show_all_children leaves the status label hidden; only ShowStatus shows
    // it.
    StatusPanel.set_no_show_all(true);
    add_overlay(StatusPanel);
    show_all_children();

    // A view made later by the frame, for example after a crash, comes in through here and
    // replaces the one in the holder.
    frame_.onViewCreated = [this](TFrameBrowser*, TBrowserView* v) { PlaceView(v); };
    frame_.onStatusText = [this](TFrameBrowser*, const std::string& text) { ShowStatus(text); };
    frame_.onShowFind = [this](TFrameBrowser*) { OpenFind(); };
    frame_.onPermissionAsk = [this](TFrameBrowser*, const std::string& q, TPermissionAnswer a) {
        Ask(q, std::move(a));
    };
    // The count is worked out from the field's current text, so a result that arrives after the
    // field was cleared shows "".
    frame_.onFindResult = [this](TFrameBrowser*, int n) {
        findCount.set_text(FindCountText(findEntry.get_text(), n));
    };
    frame_.onContextMenu = [this](TFrameBrowser* f, const TContextMenuParams& p) {
        // The click position is given in the view's coordinates.
        Gtk::Widget* view = f->view() ? Glib::wrap(GTK_WIDGET(f->view()->GetWidget())) : nullptr;
        // Without an engine view or widget, the menu is placed against the empty holder.
        BrowsePopup.ShowPopup(f, p, view ? view : &holder_);
    };
    // The menu's new-tab item goes the same way as a page's popups: to the tab manager through the
    // frame's onPopup.
    BrowsePopup.onNewTab = [this](TBrowserPopup*, const std::string& url) {
        if (frame_.onPopup) frame_.onPopup(&frame_, url);
    };
    BrowsePopup.onSaveUrl = [this](TBrowserPopup*, const std::string& url) {
        frame_.Features().Download(url);
    };
    BrowsePopup.onSavePage = [this](TBrowserPopup*, const std::string& url) {
        frame_.Features().SavePage(url);
    };
    // F5 reloads; every other key belongs to the page.
    signal_key_press_event().connect(
        [this](GdkEventKey* e) {
            // This handler is connected before the default ones (false), so F5 is taken here and
            // returning true keeps it from the page; any other key returns false and goes on.
            if (e->keyval != GDK_KEY_F5) return false;
            frame_.Navigate(TNavButtons::nbRefresh);
            return true;
        },
        false);
    // onViewCreated reports only views made from now on, so a view that already exists is placed
    // here.
    if (frame_.view()) PlaceView(frame_.view());
}

void TFrameBrowserView::BuildFindBar() {
    auto button = [](Gtk::Button& b, Gtk::Image& img, const char* icon, const char* tip) {
        img.set_from_icon_name(icon, Gtk::ICON_SIZE_SMALL_TOOLBAR);
        b.set_image(img);
        b.set_relief(Gtk::RELIEF_NONE);
        b.set_tooltip_text(tip);
        b.set_focus_on_click(false);
    };
    button(findPrev, imgPrev_, "go-up-symbolic", "Предыдущее совпадение (Shift+Enter)");
    button(findNext, imgNext_, "go-down-symbolic", "Следующее совпадение (Enter)");
    button(findClose, imgClose_, "window-close-symbolic", "Закрыть (Esc)");
    findEntry.set_placeholder_text("Найти на странице");
    findEntry.set_width_chars(28);
    findCount.set_margin_start(8);
    findBar_.set_name("zrv-findbar");
    findBar_.set_border_width(2);
    findBar_.pack_start(findEntry, Gtk::PACK_SHRINK, 2);
    findBar_.pack_start(findPrev, Gtk::PACK_SHRINK);
    findBar_.pack_start(findNext, Gtk::PACK_SHRINK);
    findBar_.pack_start(findCount, Gtk::PACK_SHRINK);
    findBar_.pack_end(findClose, Gtk::PACK_SHRINK, 2);
    findBar_.show_all();
    // show_all first makes the bar's children visible; then no_show_all and hide keep the window's
    // show_all from opening the bar, so a later show() displays it with its contents.
    findBar_.set_no_show_all(true);
    findBar_.hide();

    // Typing searches afresh from the top, as the text so far.
    findEntry.signal_changed().connect([this] {
        const std::string text = findEntry.get_text();
        if (text.empty()) {
            frame_.FindFinish();
            findCount.set_text("");
            return;
        }
        // FindFinish ends the previous search, so Find starts again from the top instead of
        // stepping on from the last match.
        frame_.FindFinish();
        frame_.Find(text, true);
    });
    findPrev.signal_clicked().connect([this] { FindStep(false); });
    findNext.signal_clicked().connect([this] { FindStep(true); });
    findClose.signal_clicked().connect([this] { CloseFind(); });
    // Connected before the entry's own handler so that Enter and Escape are taken by FindKey.
    findEntry.signal_key_press_event().connect(sigc::mem_fun(*this, &TFrameBrowserView::FindKey),
                                               false);
}

void TFrameBrowserView::BuildPermissionBar() {
    permBar_.set_name("zrv-permission-bar");
    permBar_.set_border_width(4);
    permText.set_xalign(0);
    permText.set_ellipsize(Pango::ELLIPSIZE_END);
    permBar_.pack_start(permText, Gtk::PACK_EXPAND_WIDGET, 6);
    permBar_.pack_start(permAllow, Gtk::PACK_SHRINK, 2);
    permBar_.pack_start(permDeny, Gtk::PACK_SHRINK, 2);
    permBar_.show_all();
    // Same pattern as the find bar: the children are shown, the bar stays hidden until Ask.
    permBar_.set_no_show_all(true);
    permBar_.hide();
    permAllow.signal_clicked().connect([this] { Answer(true); });
    permDeny.signal_clicked().connect([this] { Answer(false); });
}

void TFrameBrowserView::Ask(const std::string& question, TPermissionAnswer answer) {
    questions_.emplace_back(question, std::move(answer));
    // Only the first question is put on the bar; later ones wait in the queue until Answer reaches
    // them.
    if (questions_.size() > 1) return;
    permText.set_text(question);
    permBar_.show();
}

void TFrameBrowserView::Answer(bool allow) {
    if (questions_.empty()) return;
    // The queue is advanced before the answer is called, so an answer that asks again finds a
    // consistent queue. Example: A and B queued, Allow pops A, puts B on the bar, then calls A's
    // answer(true).
    TPermissionAnswer answer = std::move(questions_.front().second);
    questions_.pop_front();
    if (questions_.empty())
        permBar_.hide();
    else
        permText.set_text(questions_.front().first);
    // An empty answer is dropped without a call.
    if (answer) answer(allow);
}

std::string TFrameBrowserView::FindCountText(const std::string& text, int matches) {
    if (text.empty()) return "";
    // A count of zero or below reads as not found.
    if (matches <= 0) return "Не найдено";
    return "Совпадений: " + std::to_string(matches);
}

void TFrameBrowserView::OpenFind() {
    findBar_.show();
    findEntry.grab_focus();
    // Selecting the whole text lets the next keystroke replace the previous search.
    findEntry.select_region(0, -1);
    // Opening again over the same text shows its matches again.
    if (!findEntry.get_text().empty()) {
        frame_.FindFinish();
        frame_.Find(findEntry.get_text(), true);
    }
}

void TFrameBrowserView::CloseFind() {
    // A hidden bar is left alone, so the search is not ended and the page not focused a second
    // time.
    if (!findBar_.get_visible()) return;
    findBar_.hide();
    frame_.FindFinish();
    // Gives the keyboard back to the page.
    frame_.Focus();
}

void TFrameBrowserView::FindStep(bool forward) {
    const std::string text = findEntry.get_text();
    if (!text.empty()) frame_.Find(text, forward);
}

bool TFrameBrowserView::FindKey(GdkEventKey* e) {
    switch (e->keyval) {
    case GDK_KEY_Escape:
        CloseFind();
        return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        // Shift+Enter steps backward and plain Enter forward.
        FindStep(!(e->state & GDK_SHIFT_MASK));
        return true;
    default:
        return false;
    }
}

bool TFrameBrowserView::Scroll(GdkEventScroll* e) {
    // Without Ctrl, returning false lets the page scroll.
    if (!(e->state & GDK_CONTROL_MASK)) return false;
    int direction = 0;
    if (e->direction == GDK_SCROLL_UP)
        direction = 1;
    else if (e->direction == GDK_SCROLL_DOWN)
        direction = -1;
    else if (e->direction == GDK_SCROLL_SMOOTH) {
        // A touchpad sends many small deltas: one step per wheel notch's worth.
        smoothScroll_ += e->delta_y;
        // Example: deltas 0.4, 0.4, 0.3 add up to 1.1, which gives one step out (positive delta_y
        // is downward) and resets the sum to 0, dropping the 0.1 left over.
        if (smoothScroll_ <= -1 || smoothScroll_ >= 1) {
            direction = smoothScroll_ < 0 ? 1 : -1;
            smoothScroll_ = 0;
        }
    }
    // Ctrl+wheel belongs to zoom even where it does not change it, so the
    // page does not scroll under it either.
    if (direction != 0) frame_.Zoom(direction);
    return true;
}

void TFrameBrowserView::PlaceView(TBrowserView* view) {
    // The holder keeps only one page widget at a time.
    for (Gtk::Widget* child : holder_.get_children())
        holder_.remove(*child);
    auto* w = static_cast<GtkWidget*>(view->GetWidget());
    // A view without a widget leaves the holder empty.
    if (!w) return;
    gtk_box_pack_start(holder_.gobj(), w, TRUE, TRUE, 0);
    // Before the page, which would scroll with Ctrl held too.
    Glib::wrap(w)->signal_scroll_event().connect(sigc::mem_fun(*this, &TFrameBrowserView::Scroll),
                                                 false);
    // Needed because show_all_children ran before this widget was added.
    gtk_widget_show(w);
}

void TFrameBrowserView::ShowStatus(const std::string& text) {
    // An empty text hides the label instead of showing blanks.
    if (text.empty()) {
        StatusPanel.hide();
        return;
    }
    // The three leading spaces set the text in from the label's edge.
    StatusPanel.set_text("   " + text);
    StatusPanel.show();
}

} // namespace zrv
