// The "Загрузки" tab: the toggle buttons, the column of rows, the hide-finished
// box and the status bar of the download list.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>

#include <map>
#include <memory>

#include "downloads/download_element_view.h"
#include "downloads/download_frame.h"

namespace zrv {

class TDownload_FrameView : public Gtk::Box {
public:
    explicit TDownload_FrameView(TDownload_Frame& frame);
    ~TDownload_FrameView() override;

    TDownload_ElementView* rowOf(TDownload_Element* element);
    Gtk::RadioButton& startButton() { return start_; }
    Gtk::RadioButton& stopButton() { return stop_; }
    Gtk::CheckButton& hideReadyBox() { return hideReady_; }
    Gtk::Label& speedPanel() { return speedPanel_; }
    // Rows in the order the column shows them.
    std::vector<TDownload_ElementView*> rows();

private:
    TDownload_Frame& frame_;
    Gtk::Box top_{Gtk::ORIENTATION_HORIZONTAL}, column_{Gtk::ORIENTATION_VERTICAL},
        bottom_{Gtk::ORIENTATION_HORIZONTAL}, status_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::RadioButton start_, stop_;
    Gtk::ScrolledWindow scroll_;
    Gtk::CheckButton hideReady_{"Скрывать готовые загрузки"};
    Gtk::Label countPanel_, speedPanel_, timePanel_;
    std::map<TDownload_Element*, std::unique_ptr<TDownload_ElementView>> rows_;

    void AddRow(TDownload_Element* element);
    void RemoveRow(TDownload_Element* element);
    void Restack();
    void DragTo(TDownload_ElementView* row, double yRoot);
};

} // namespace zrv
