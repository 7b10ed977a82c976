// The download list's tab.
#include "downloads/download_frame_view.h"

#include <gtkmm/image.h>

namespace zrv {

TDownload_FrameView::TDownload_FrameView(TDownload_Frame& frame)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), frame_(frame) {
    // Sharing one group makes the two buttons exclusive: activating one deactivates the other.
    Gtk::RadioButton::Group group = start_.get_group();
    stop_.set_group(group);
    for (auto [button, icon, hint] :
         {std::tuple{&start_, "media-playback-start", "Запустить автозагрузку"},
          std::tuple{&stop_, "media-playback-stop", "Остановить автозагрузку"}}) {
        button->set_mode(false); // a toggle button, not a round indicator
        button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_SMALL_TOOLBAR);
        button->set_tooltip_text(hint);
        button->set_relief(Gtk::RELIEF_NONE);
        top_.pack_start(*button, false, false);
    }
    // The initial state is set before the handlers are connected, so it does not call back into
    // the frame.
    start_.set_active(frame_.autoStart());
    stop_.set_active(!frame_.autoStart());
    start_.signal_toggled().connect([this] {
        // Both buttons fire on a switch. Only the newly active one, and only when the frame's
        // state differs, calls through.
        if (start_.get_active() && !frame_.autoStart()) frame_.sSpeedButton4Click();
    });
    stop_.signal_toggled().connect([this] {
        if (stop_.get_active() && frame_.autoStart()) frame_.sSpeedButton38Click();
    });
    pack_start(top_, false, false);

    scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll_.add(column_);
    pack_start(scroll_, true, true);

    hideReady_.set_active(frame_.hideReady());
    hideReady_.signal_toggled().connect(
        [this] { frame_.sCBHideReadyClick(hideReady_.get_active()); });
    bottom_.pack_start(hideReady_, false, false);
    pack_start(bottom_, false, false);

    for (auto [label, width] :
         {std::pair{&countPanel_, 205}, std::pair{&speedPanel_, 100}, std::pair{&timePanel_, 50}}) {
        label->set_size_request(width, -1);
        label->set_justify(Gtk::JUSTIFY_CENTER);
        status_.pack_start(*label, false, false);
    }
    speedPanel_.set_text(frame_.statusSpeedText());
    status_.set_tooltip_markup("Кол-во загружаемых файлов + В очереди + Остановлено = Всего "
                               "файлов\nОбщая скорость загрузки\nОсталось времени");
    pack_start(status_, false, false);

    // The view follows the frame from here on; the destructor clears these hooks so the frame
    // never calls a destroyed view.
    frame_.onElementAdded = [this](TDownload_Frame*, TDownload_Element* e) { AddRow(e); };
    frame_.onElementRemoved = [this](TDownload_Frame*, TDownload_Element* e) { RemoveRow(e); };
    frame_.onOrderChange = [this](TDownload_Frame*) { Restack(); };
    frame_.onStatusChange = [this](TDownload_Frame*) {
        speedPanel_.set_text(frame_.statusSpeedText());
    };
    // Elements the frame already holds, such as restored rows, get their rows here.
    for (auto& e : frame_.elements())
        AddRow(e.get());
    show_all();
}

TDownload_FrameView::~TDownload_FrameView() {
    frame_.onElementAdded = nullptr;
    frame_.onElementRemoved = nullptr;
    frame_.onOrderChange = nullptr;
    frame_.onStatusChange = nullptr;
}

TDownload_ElementView* TDownload_FrameView::rowOf(TDownload_Element* element) {
    auto it = rows_.find(element);
    return it == rows_.end() ? nullptr : it->second.get();
}

std::vector<TDownload_ElementView*> TDownload_FrameView::rows() {
    std::vector<TDownload_ElementView*> out;
    for (Gtk::Widget* w : column_.get_children())
        out.push_back(static_cast<TDownload_ElementView*>(w));
    return out;
}

void TDownload_FrameView::AddRow(TDownload_Element* element) {
    auto row = std::make_unique<TDownload_ElementView>(*element);
    row->onDragMove = [this](TDownload_ElementView* r, double y) { DragTo(r, y); };
    column_.pack_start(*row, false, false);
    // rows_ owns the widget; Restack then puts it at its element's place in the frame's order.
    rows_[element] = std::move(row);
    Restack();
}

void TDownload_FrameView::RemoveRow(TDownload_Element* element) {
    auto it = rows_.find(element);
    if (it == rows_.end()) return;
    // The row leaves the column before erase destroys it.
    column_.remove(*it->second);
    rows_.erase(it);
}

void TDownload_FrameView::Restack() {
    int pos = 0;
    for (auto& e : frame_.elements()) {
        // pos counts only elements that have a row, so the column's children follow the frame's
        // order.
        if (auto* row = rowOf(e.get())) column_.reorder_child(*row, pos++);
    }
}

void TDownload_FrameView::DragTo(TDownload_ElementView* row, double yRoot) {
    // The row under the pointer gives the dragged row its new place.
    int ox = 0, oy = 0;
    auto win = column_.get_window();
    if (!win) return;
    win->get_origin(ox, oy);
    Gtk::Allocation a = column_.get_allocation();
    // Converts the pointer's screen height into a height inside the column.
    double y = yRoot - oy - a.get_y();
    size_t index = 0;
    for (auto& e : frame_.elements()) {
        auto* r = rowOf(e.get());
        // Rows that are hidden or missing still count, so index stays an index into
        // frame_.elements().
        if (!r || !r->get_visible()) {
            ++index;
            continue;
        }
        Gtk::Allocation ra = r->get_allocation();
        // Stops at the first visible row whose bottom lies below the pointer. With 65-pixel rows
        // from the top, y = 140 passes rows ending at 65 and 130 and stops at index 2.
        if (y < ra.get_y() - a.get_y() + ra.get_height()) break;
        ++index;
    }
    const auto& els = frame_.elements();
    // A pointer below every row puts the element last.
    if (index >= els.size()) index = els.size() - 1;
    // The element moves only when the target place holds another element, so hovering over its own
    // place does nothing.
    if (els[index].get() != &row->element()) frame_.MoveElement(&row->element(), index);
}

} // namespace zrv
