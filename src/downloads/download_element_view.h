// The row of one download in the list: shows the element and forwards clicks.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/progressbar.h>

#include <functional>

#include "downloads/download_element.h"

namespace zrv {

class TDownload_ElementView : public Gtk::EventBox {
public:
    static constexpr int kHeight = 65;

    explicit TDownload_ElementView(TDownload_Element& element);
    ~TDownload_ElementView() override;

    TDownload_Element& element() { return element_; }
    // Shows the element's current state.
    void Refresh();

    // A left-button drag on the row's body: the pointer's height on the screen.
    std::function<void(TDownload_ElementView*, double yRoot)> onDragMove;

    // The parts, for the list's tests.
    Gtk::Button& actionButton() { return action_; }
    Gtk::Label& fileNameLabel() { return fileName_; }
    Gtk::Label& sizeLabel() { return size_; }
    Gtk::Label& speedLabel() { return speed_; }
    Gtk::Label& timeLabel() { return time_; }
    Gtk::ProgressBar& progressBar() { return gauge_; }
    Gtk::Image& picture() { return pictureImage_; }
    Gtk::Button& folderButton() { return folder_; }

private:
    TDownload_Element& element_;
    Gtk::Fixed fixed_;
    Gtk::Button action_, cancel_, folder_;
    Gtk::Image actionImage_, cancelImage_, folderImage_;
    Gtk::EventBox picture_;
    Gtk::Image pictureImage_;
    Gtk::Label fileName_, size_, speedCaption_{"Скорость:"}, speed_, time_;
    Gtk::Box sizeRow_, speedRow_;
    Gtk::ProgressBar gauge_;
    Gtk::Menu menu_;
    Gtk::MenuItem startItem_{"Запустить"}, queueItem_{"В очередь"}, stopItem_{"Остановить"};
    bool hover_ = false;
    bool dragging_ = false;
    int shownState_ = -1;
    int shownLayout_ = -1; // the layout flags last applied
    int shownProgress_ = -1;
    std::string shownCaption_;

    void Place(Gtk::Widget& w, int x, int y);
    bool OnActionRelease(GdkEventButton* e);
    bool OnPress(GdkEventButton* e);
    bool OnMotion(GdkEventMotion* e);
    bool OnRelease(GdkEventButton* e);
    void Later(std::function<void(TDownload_Element&)> fn);
};

} // namespace zrv
