// The program's one window: title row with the tab strip and tool buttons, the tab area, the right
// panel.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shortcuts.h"
#include "app/window_state.h"
#include "bridge/engine.h"

namespace zrv {

class TZrvSkinManager;
class TZrvSkins;
class TZrvStyleSheet;
class TNavbar;
class TTrashPopup;
class TMainMenuPopup;
class TZrvTabManager;
class TTabStripView;
class TTabPagesView;
class TRightPanel;
class TPanelSplitter;
class TUpdateBar;
class TZrvUpdater;
class TAdvPanel;
class TAudioLibrary;
class TCookieAdapter;

class TMainForm : public Gtk::Window {
public:
    TMainForm(TEngine& engine, const std::vector<std::string>& args);
    ~TMainForm() override;

    bool SafeMode = false;
    bool NeedClearCache = false;

    TZrvTabManager& tabman() { return *tabman_; }
    TTabStripView& tabStrip() { return *tabStrip_; }
    TNavbar& navbar() { return *navbar_; }
    TPanelSplitter& splitter() { return *rPanelSplitter; }
    Gtk::Box& rightPanelHolder() { return rightHolder_; }
    TRightPanel& rightPanel() { return *rPanel; }

    // Tears the components down in their closing order (also run by the
    // destructor when the window was never closed).
    void FormClose();
    // Applies a skin's colours to what the program draws itself.
    void LoadSkin();
    // Opens the VK audio search for an artist; the VK start page for signing in.
    void ShowMusicByArtist(const std::string& artist);
    void AudioNeedAuth();
    // Opens addresses from a command line in new tabs: at once when the tabs
    // are there, else after the saved tabs have been restored.
    void OpenUrls(const std::vector<std::string>& urls);

private:
    TEngine& engine_;
    TWindowStateRules winState_;
    bool closed_ = false;
    bool shown_ = false;
    std::vector<std::string> commandLineUrls_; // waiting for the tabs to be restored

    Gtk::Box root_{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box MainTabPanel{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button btMainMenu;
    Gtk::Box GooTabsPanel{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Box ToolsPanel{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button sMobileBtn, btTrash, btParams;
    Gtk::Image imgMenu_, imgMobile_, imgTrash_, imgParams_;
    Gtk::Box WinPanel{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button btMinimize, btRestore, btClose;
    Gtk::Image imgMinimize_, imgRestore_, imgClose_;
    Gtk::Box splitRow_{Gtk::ORIENTATION_HORIZONTAL}; // tab area, splitter, right panel
    std::unique_ptr<TPanelSplitter> rPanelSplitter;
    Gtk::Box TabsPanel{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box TabsPanel2{Gtk::ORIENTATION_VERTICAL};
    Gtk::Box tabsRow_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Box rightHolder_{Gtk::ORIENTATION_VERTICAL};

    std::unique_ptr<TZrvSkinManager> zrvskin;
    std::unique_ptr<TZrvSkins> skins_;
    std::unique_ptr<TZrvStyleSheet> VKStyle;
    std::unique_ptr<TNavbar> navbar_;
    std::unique_ptr<TTrashPopup> trashmenu;
    std::unique_ptr<TMainMenuPopup> mainmenu;
    std::unique_ptr<TTabStripView> tabStrip_;
    std::unique_ptr<TTabPagesView> pages_;
    std::unique_ptr<TAudioLibrary> audio_;
    std::unique_ptr<TCookieAdapter> cookies_;
    std::unique_ptr<TRightPanel> rPanel;
    std::unique_ptr<TAdvPanel> advPanel;
    std::unique_ptr<TUpdateBar> updateBar;
    std::unique_ptr<TZrvUpdater> updater;
    std::unique_ptr<TZrvTabManager> tabman_;
    struct NavbarLink;
    std::unique_ptr<NavbarLink> navLink_;
    struct PanelFeatures;
    std::unique_ptr<PanelFeatures> features_;
    bool mobile_ = false;

    // The constructor's steps, in this order: the components, the layout,
    // the panels, the tabs, the updater, then the look the last run left.
    void CreateComponents();
    void BuildLayout();
    void BuildAdvPanel();
    void BuildRightPanel();
    void BuildTabs();
    void ConnectTabs();
    void BuildUpdater();
    void RestoreLook();
    void ConnectWindow();
    void RunShortcut(TShortcut s);
    void SetAppIcon();
    void ConnectNavbar();
    void ConnectMenus();
    void TrashChange();
    void ApplyLayout(bool maximized);
    void MainMenuSkin(const std::string& name);
    void ClearCookies();
    void OnShow();
    bool OnStateEvent(GdkEventWindowState* e);
    bool OnConfigure(GdkEventConfigure* e);
};

} // namespace zrv
