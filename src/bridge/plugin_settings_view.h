// The settings page: general settings (download folder, clearing at exit) and the page extension
// list.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>

#include "bridge/plugin_settings.h"

namespace zrv {

class TFrameSettings : public Gtk::Box, public TPluginSettingsModel {
public:
    explicit TFrameSettings(TSettingsRegistry& settings = GetSettings(),
                            const std::string& scriptInfoFile = kScriptInfoFile);

    // The folder chooser; tests put their own answer here. Nothing = cancelled.
    std::function<std::optional<std::string>()> RunFolderChooser;

    Gtk::ToggleButton btnTabGeneral, btnTabNetwork, btnTabVKExt;
    Gtk::Stack ConfigPages;
    Gtk::Box TSMainSettings{Gtk::ORIENTATION_VERTICAL}, TSExtensionsVK{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Label lblDownloadDir;
    Gtk::Button sButton1, sButton2;
    Gtk::CheckButton cbClearTrash, cbClearTabs;
    Gtk::TreeView PluginList;
    Gtk::Image VKExtImage;
    Gtk::Label VKExtTitle;
    Gtk::TextView VKExtDescr;
    Gtk::ToggleButton VKExtEnable;

    void sButton1Click();
    void sButton2Click();
    void btnTabGeneralClick();
    void btnTabVKExtClick();

    // The pictures of the extensions, 200 × 200, by imageID.
    static Glib::RefPtr<Gdk::Pixbuf> ExtensionImage(int imageID);

protected:
    void Changed() override;

private:
    Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label dirCaption_;
    Gtk::Box dirButtons_{Gtk::ORIENTATION_HORIZONTAL}, extInfo_{Gtk::ORIENTATION_VERTICAL};
    Gtk::ScrolledWindow listScroll_;
    struct Columns : Gtk::TreeModelColumnRecord {
        Gtk::TreeModelColumn<Glib::ustring> name;
        Columns() { add(name); }
    } cols_;
    Glib::RefPtr<Gtk::ListStore> store_;
    bool refreshing_ = false;

    std::optional<std::string> ChooseWithDialog();
};

} // namespace zrv
