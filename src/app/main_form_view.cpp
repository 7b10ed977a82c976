// The program's one window.
#include "app/main_form_view.h"

#include "app/endpoints.h"
#include "app/routing.h"
#include "app/shortcut_keys_view.h"
#include "app/tab_pages_view.h"
#include "bridge/cookie_adapter.h"
#include "bridge/plugin_settings_view.h"
#include "bridge/vk_style.h"
#include "browser/navbar_view.h"
#include "browser/tab_manager.h"
#include "browser/tab_strip_view.h"
#include "browser/trash_menu_view.h"
#include "core/desktop.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/timer.h"
#include "core/user_dir.h"
#include "core/version.h"
#include "downloads/download_frame.h"
#include "fastdial/favicon_list.h"
#include "fastdial/frame_new.h"
#include "music/audio_controller.h"
#include "music/play_frame.h"
#include "music/player_mpris.h"
#include "music/right_panel_view.h"
#include "music/search_music_tab_sheet.h"
#include "platform/archive/lib_archive.h"
#include "platform/gst/gst_audio_library.h"
#include "ui/adv_panel_view.h"
#include "ui/main_menu.h"
#include "ui/main_menu_view.h"
#include "ui/skin_manager.h"
#include "ui/skins_view.h"
#include "update/update_bar_view.h"
#include "update/update_checker.h"
#include "update/updater.h"

namespace zrv {

// The tab manager's view of the navigation bar.
struct TMainForm::NavbarLink : TNavbarControl {
    // Borrowed reference: the navbar is a member of the form and is not reset in FormClose, so it
    // outlives this link.
    TNavbar& bar;
    explicit NavbarLink(TNavbar& b) : bar(b) {}
    void setBrowserStatus(bool canBack, bool canForw, bool isLoading, bool enabled) override {
        bar.setBrowserStatus(canBack, canForw, isLoading, enabled);
    }
    void setUrl(const std::string& url) override { bar.setUrl(url); }
    void setBookmarkStatus(bool enabled, bool bookmarked) override {
        bar.setBookmarkStatus(enabled, bookmarked);
    }
    void focusUrl() override { bar.FocusUrl(); }
    void setZoom(double level) override { bar.setZoom(level); }
    void setProgress(double progress, bool loading) override { bar.setProgress(progress, loading); }
};

// What pages ask of the rest of the program. Every download opens the panel on
// its downloads page; adding to the player leaves the panel as it is; a
// now-playing report shows that artist in the music search.
struct TMainForm::PanelFeatures : TPageFeatures {
    TMainForm& form;
    explicit PanelFeatures(TMainForm& f) : form(f) {}
    // Returns null once FormClose has reset rPanel, so page requests that arrive while closing are
    // dropped. Otherwise it switches the panel to its downloads page as a side effect before
    // handing out the frame.
    TDownload_Frame* Downloads() {
        if (!form.rPanel) return nullptr;
        form.rPanel->ShowDownloads();
        return &form.rPanel->DownloadTS();
    }
    void Download(const std::string& url) override {
        if (auto* d = Downloads()) d->AddFile(url);
    }
    void SavePage(const std::string& url) override {
        if (auto* d = Downloads()) d->AddSavePage(url);
    }
    void VKMDownload(const std::string& url, const std::string& artist,
                     const std::string& title) override {
        if (auto* d = Downloads()) d->AddVKMusic(url, artist, title);
    }
    void VKVDownload(const std::string& url, const std::string& title) override {
        if (auto* d = Downloads()) d->AddVKVideo(url, title);
    }
    // Goes to the player directly, without Downloads, so the panel's current page is left as it
    // is.
    void VKMAddPlaylist(const std::string& url, const std::string& artist,
                        const std::string& title) override {
        if (form.rPanel) form.rPanel->PlayerFrame().AddTrack(url, artist, title);
    }
    void VKNewTrack(const std::string& artist, const std::string& title) override {
        if (form.rPanel) form.rPanel->SearchMusFrame().doVKNewTrack(artist, title);
    }
};

namespace {

// One style for every title-row button: a small symbolic icon, no relief, a fixed size in pixels
// and a tooltip. Focus-on-click is off, so clicking a button leaves keyboard focus where it was.
void IconButton(Gtk::Button& b, Gtk::Image& img, const char* icon, const char* tip, int w, int h) {
    img.set_from_icon_name(icon, Gtk::ICON_SIZE_SMALL_TOOLBAR);
    b.set_image(img);
    b.set_relief(Gtk::RELIEF_NONE);
    b.set_size_request(w, h);
    b.set_tooltip_text(tip);
    b.set_focus_on_click(false);
}

} // namespace

// The order of the steps matters: BuildLayout creates rPanelSplitter and the boxes that the later
// builders pack into, BuildRightPanel attaches the splitter, RestoreLook needs both skins_ and
// tabman_, and ConnectWindow comes last, so OnShow can only run once every part exists.
TMainForm::TMainForm(TEngine& engine, const std::vector<std::string>& args)
    : engine_(engine), winState_(GetSettings()) {
    // Only the exact argument "--safemode" counts; the flag is handed to LoadTabs on the first
    // show.
    SafeMode = std::find(args.begin(), args.end(), "--safemode") != args.end();
    CreateComponents();
    BuildLayout();
    ConnectMenus();
    BuildAdvPanel();
    BuildRightPanel();
    BuildTabs();
    ConnectTabs();
    ConnectNavbar();
    BuildUpdater();
    set_title("Zorvi " + VersionCaption(kZrvVersion));
    SetAppIcon();
    RestoreLook();
    ConnectWindow();
}

// Builds the parts that later steps reference by pointer. The skin list and the VK style sheet are
// read from ./data, relative to the working directory.
void TMainForm::CreateComponents() {
    zrvskin = std::make_unique<TZrvSkinManager>();
    skins_ = std::make_unique<TZrvSkins>("./data/skins");
    VKStyle = std::make_unique<TZrvStyleSheet>("./data");
    navbar_ = std::make_unique<TNavbar>();
    trashmenu = std::make_unique<TTrashPopup>();
    mainmenu = std::make_unique<TMainMenuPopup>();
}

void TMainForm::BuildAdvPanel() {
    // Hidden until the fast-dial page shows.
    advPanel = std::make_unique<TAdvPanel>();
    tabsRow_.pack_end(*advPanel, false, false);
    // The guard covers a click that comes before BuildTabs has created tabman_ or after FormClose
    // has reset it.
    ConnectAdvPanel(*advPanel, [this](const std::string& url) {
        if (tabman_) tabman_->AddBrowserTab(url);
    });
}

void TMainForm::BuildRightPanel() {
    audio_ = std::make_unique<TGstAudioLibrary>();
    cookies_ = std::make_unique<TCookieAdapter>(engine_.GetCookieManager());
    // The VK lookups ask with the browser's own VK cookies.
    TCookieSource cookieSource = [this](const std::string& url,
                                        std::function<void(const std::string&)> done) {
        cookies_->onLoadFromCEFEnd = [done](TCookieAdapter* a) {
            std::string header = a->GetAsString();
            RunWhenIdle([done, header] { done(header); });
        };
        cookies_->LoadForUrl(url);
    };
    // The catalogue hosts are asked over plain http.
    const TCatalogueHosts catalogue{std::string("http://") + endpoints::kLastFmRuHost,
                                    std::string("http://") + endpoints::kLastFmHost,
                                    std::string("http://") + endpoints::kLastFmImageHost};
    // The playlist file lives in the user folder; it is loaded in OnShow, not here.
    rPanel = std::make_unique<TRightPanel>(*audio_, endpoints::VkBase(), cookieSource,
                                           GetUserDir() + "/playlist.jso", catalogue);
    rPanel->AudioController().onNeedAuth = [this](TAudioController*) { AudioNeedAuth(); };
    rPanel->SearchMusFrame().onMusicByArtist = [this](void*, const std::string& artist) {
        ShowMusicByArtist(artist);
    };
    rPanel->DownloadTS().SiteURL = endpoints::kProductSite;
    rightHolder_.pack_start(*rPanel, true, true);
    rPanel->show();
    rPanel->PlayerFrame().skinman = zrvskin.get();
    // A raise request from the media-player interface brings the window to the front.
    rPanel->Mpris().onRaise = [this] { present(); };
    // The splitter follows the panel: hidden while it is collapsed, from the start on.
    rPanelSplitter->Attach(*rPanel);
}

void TMainForm::BuildTabs() {
    tabStrip_ = std::make_unique<TTabStripView>();
    GooTabsPanel.pack_start(*tabStrip_, true, true);
    tabStrip_->show();
    pages_ = std::make_unique<TTabPagesView>(engine_);
    TabsPanel2.pack_start(*pages_, true, true);
    pages_->show();
    // Both adapters are created before the tab manager, which keeps references to them. FormClose
    // does not reset them, so they outlive tabman_.
    navLink_ = std::make_unique<NavbarLink>(*navbar_);
    features_ = std::make_unique<PanelFeatures>(*this);
    TTabManagerConfig cfg;
    cfg.userDir = GetUserDir();
    cfg.vkHost = endpoints::kVkHost;
    cfg.vkMobileHost = endpoints::kVkMobileHost;
    cfg.searchHost = endpoints::kYandexHost;
    cfg.productSite = endpoints::ProductSite();
    tabman_ =
        std::make_unique<TZrvTabManager>(*tabStrip_, *pages_, *navLink_, *features_, engine_, cfg);
    tabman_->VKStyle = VKStyle.get();
    // Looks up a tab's favicon by index and returns an empty pointer when tabman_ is gone or the
    // tab has no icon. Passing true to Glib::wrap adds a reference, so the pixbuf stays owned by
    // the favicon list as well.
    tabStrip_->SetImages([this](int idx) -> Glib::RefPtr<Gdk::Pixbuf> {
        GdkPixbuf* pb = tabman_ ? tabman_->Favicons().image(idx) : nullptr;
        return pb ? Glib::wrap(pb, true) : Glib::RefPtr<Gdk::Pixbuf>();
    });
    pages_->bookmarks = &tabman_->Bookmarks();
    trashmenu->history = &tabman_->history();
}

void TMainForm::ConnectTabs() {
    pages_->onNewTabOpenUrl = [this](const std::string& url) { tabman_->NewTabOpenUrl(url); };
    // The new-tab page takes the skin's fast-dial background, or the fixed fallback colour when
    // the skin has none, the same call LoadSkin makes.
    pages_->onNewTabInit = [this] {
        if (auto* f = pages_->FrameNew())
            f->setBackground(zrvskin->getCssColor("FastDial.Background", 10066329));
    };
    pages_->onShowSite = [this] { tabman_->AddBrowserTab(endpoints::ProductSite()); };
    pages_->onShowAuthor = [this] {
        tabman_->AddBrowserTab(std::string("https://") + endpoints::kVkHost + "/zorvi");
    };
    // The settings page is built on demand each time it is asked for. A change of download folder
    // makes the downloads frame reconfigure, but only while rPanel still exists.
    pages_->makeSettingsPage = [this]() -> std::unique_ptr<Gtk::Widget> {
        auto page = std::make_unique<TFrameSettings>(GetSettings());
        page->onDownloadDirChange = [this](TPluginSettingsModel*) {
            if (rPanel) rPanel->DownloadTS().configDownloadDir();
        };
        return page;
    };
    trashmenu->onTrashRecover = [this](TTrashMenuModel*, int i) { tabman_->TrashRecover(i); };
    trashmenu->onTrashClear = [this](TTrashMenuModel*) { tabman_->TrashClear(); };
    tabman_->history().onTrashModify = [this](TZrvHistory*) { TrashChange(); };
    tabman_->onShowAdv = [this](TZrvTabManager*, bool show) { advPanel->ShowAdv(show); };
    // A page's notification on the desktop: its click brings the window and the tab forward.
    tabman_->onNotification = [this](TZrvTabManager*, const std::string& title,
                                     const std::string& body, std::function<void()> click) {
        GetDesktop().NotifyWithClick(title, body, [this, click = std::move(click)] {
            if (closed_) return;
            present();
            click();
        });
    };
}

// The updater gets the running version, its folder under the user folder, the check address and
// the archive factory. The bar is moved to the top of TabsPanel2; of its two actions, one closes
// the window and the other opens the product site in a tab.
void TMainForm::BuildUpdater() {
    // The check runs at once.
    updater = std::make_unique<TZrvUpdater>(kZrvVersion, GetUserDir() + "/updater/",
                                            UpdateCheckUrl(endpoints::ProductSite(), kZrvVersion),
                                            NewLibArchive);
    updateBar = std::make_unique<TUpdateBar>(endpoints::ProductSite());
    TabsPanel2.pack_start(*updateBar, false, false);
    TabsPanel2.reorder_child(*updateBar, 0);
    ConnectUpdateBar(
        *updateBar, *updater, [this] { close(); },
        [this] { tabman_->AddBrowserTab(endpoints::ProductSite()); });
}

void TMainForm::RestoreLook() {
    // The skin, the VK background, the trash icon and mobile mode as the last run left them.
    skins_->onAfterChange = [this](TZrvSkins*) {
        LoadSkin();
        GetSettings().setString("skin", skins_->SkinName());
        mainmenu->LoadSkins(*skins_);
    };
    std::string skin = GetSettings().getString("skin");
    if (!skin.empty()) skins_->SetSkin(skin);
    mainmenu->LoadSkins(*skins_);
    std::string bg = GetSettings().getString("VKBackground");
    // An empty value means no background; the menu's clear item passes "" in the same way.
    if (!bg.empty()) tabman_->BrowserVKBackground(bg);
    LoadSkin();
    TrashChange();
    // Only a stored 1 means mobile; any other value, including a missing key, means desktop.
    mobile_ = GetSettings().getInt("Mobile") == 1;
    imgMobile_.set_from_icon_name(mobile_ ? "phone-symbolic" : "computer-symbolic",
                                  Gtk::ICON_SIZE_SMALL_TOOLBAR);
}

void TMainForm::ConnectWindow() {
    signal_show().connect([this] { OnShow(); });
    signal_window_state_event().connect([this](GdkEventWindowState* e) { return OnStateEvent(e); });
    // Passing false connects the handler before the default one.
    signal_configure_event().connect([this](GdkEventConfigure* e) { return OnConfigure(e); },
                                     false);
    // FormClose runs here and again from main's hide handler; closed_ makes every call after the
    // first do nothing. Returning false lets the window go on closing.
    signal_delete_event().connect([this](GdkEventAny*) {
        FormClose();
        return false;
    });
    InstallShortcuts(*this, [this](TShortcut s) { RunShortcut(s); });
}

void TMainForm::RunShortcut(TShortcut s) {
    // After closing, or before the tab manager exists, shortcuts do nothing.
    if (closed_ || !tabman_) return;
    switch (s) {
    case TShortcut::NewTab:
        return tabman_->AddNewTab();
    case TShortcut::CloseTab:
        return tabman_->CloseActiveTab();
    case TShortcut::ReopenClosedTab:
        return tabman_->ReopenLastClosedTab();
    case TShortcut::FocusAddress:
        return navbar_->FocusUrl(); // the field selects its text on focus
    case TShortcut::NextTab:
    case TShortcut::PrevTab:
        return tabman_->CycleTabs(s == TShortcut::NextTab);
    case TShortcut::Reload:
        return tabman_->NavNavigate(TNavButtons::nbRefresh);
    case TShortcut::Back:
        return tabman_->NavNavigate(TNavButtons::nbBack);
    case TShortcut::Forward:
        return tabman_->NavNavigate(TNavButtons::nbForward);
    case TShortcut::Find:
        return tabman_->FindInActive();
    case TShortcut::ZoomIn:
    case TShortcut::ZoomOut:
    case TShortcut::ZoomReset:
        // The zoom step is +1 for ZoomIn, -1 for ZoomOut and 0 for reset; for example, ZoomOut
        // calls ZoomActive(-1).
        return tabman_->ZoomActive(s == TShortcut::ZoomIn ? 1 : s == TShortcut::ZoomOut ? -1 : 0);
    case TShortcut::None:
        return;
    }
}

// The ordered teardown still runs when no delete event came; if FormClose has already run, the
// closed_ flag makes this call do nothing.
TMainForm::~TMainForm() {
    FormClose();
}

// Each size is loaded separately, and a failure is logged and skipped, so any icons that load are
// still used. Only when all three fail does the window fall back to the theme icon name.
void TMainForm::SetAppIcon() {
    // Our own pictures from data/; an installed copy in the icon theme otherwise.
    std::vector<Glib::RefPtr<Gdk::Pixbuf>> icons;
    for (int size : {48, 128, 256}) {
        try {
            icons.push_back(Gdk::Pixbuf::create_from_file("./data/app-icon/zorvi-" +
                                                          std::to_string(size) + ".png"));
        } catch (const Glib::Error& e) {
            LogInfo(ELogDomain::App, "window icon of " + std::to_string(size) +
                                         " pixels not loaded: " + e.what().raw());
        }
    }
    if (!icons.empty())
        set_icon_list(icons);
    else
        set_icon_name("zorvi");
}

// WinPanel is set to no-show-all, so the show_all at the end of this block leaves it hidden until
// ApplyLayout(true) shows it for a maximized window. Parts packed later (the panel, the tab strip,
// the pages) call show themselves.
void TMainForm::BuildLayout() {
    set_default_size(1055, 640);
    set_position(Gtk::WIN_POS_CENTER);
    add(root_);
    MainTabPanel.set_size_request(-1, 33);
    MainTabPanel.get_style_context()->add_class("zrv-title-row");
    IconButton(btMainMenu, imgMenu_, "open-menu-symbolic", "Меню", 48, 31);
    MainTabPanel.pack_start(btMainMenu, false, false);
    MainTabPanel.pack_start(GooTabsPanel, true, true);
    IconButton(sMobileBtn, imgMobile_, "computer-symbolic", "Мобильная версия", 30, 31);
    IconButton(btTrash, imgTrash_, "user-trash-symbolic", "Корзина вкладок", 30, 31);
    IconButton(btParams, imgParams_, "preferences-system-symbolic", "Настройки", 30, 31);
    ToolsPanel.pack_start(sMobileBtn, false, false);
    ToolsPanel.pack_start(btTrash, false, false);
    ToolsPanel.pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL)), false, false,
                          4);
    ToolsPanel.pack_start(btParams, false, false);
    MainTabPanel.pack_start(ToolsPanel, false, false);
    IconButton(btMinimize, imgMinimize_, "window-minimize-symbolic", "Свернуть", 23, 31);
    IconButton(btRestore, imgRestore_, "window-restore-symbolic", "Восстановить", 23, 31);
    IconButton(btClose, imgClose_, "window-close-symbolic", "Закрыть", 23, 31);
    WinPanel.pack_start(btMinimize, false, false);
    WinPanel.pack_start(btRestore, false, false);
    WinPanel.pack_start(btClose, false, false);
    WinPanel.set_no_show_all(true);
    MainTabPanel.pack_start(WinPanel, false, false);
    root_.pack_start(MainTabPanel, false, false);

    TabsPanel.pack_start(*navbar_, false, false);
    tabsRow_.pack_start(TabsPanel2, true, true);
    TabsPanel.pack_start(tabsRow_, true, true);
    rPanelSplitter = std::make_unique<TPanelSplitter>();
    splitRow_.pack_start(TabsPanel, true, true);
    splitRow_.pack_start(*rPanelSplitter, false, false);
    splitRow_.pack_start(rightHolder_, false, false);
    root_.pack_start(splitRow_, true, true);
    root_.show_all();

    btTrash.signal_clicked().connect([this] {
        trashmenu->UpdateList();
        trashmenu->PopupUnder(btTrash);
    });
    btParams.signal_clicked().connect([this] { tabman_->ShowSettings(); });
    // The toggle flips the state, the icon and the tab manager's mode, and stores 1 or 0 for
    // RestoreLook to read on the next run.
    sMobileBtn.signal_clicked().connect([this] {
        mobile_ = !mobile_;
        imgMobile_.set_from_icon_name(mobile_ ? "phone-symbolic" : "computer-symbolic",
                                      Gtk::ICON_SIZE_SMALL_TOOLBAR);
        tabman_->setMobileMode(mobile_);
        GetSettings().setInt("Mobile", mobile_ ? 1 : 0);
    });
    // The window state is told that this minimize comes from the maximized layout, whose own
    // buttons are the only ones shown, before the window is iconified.
    btMinimize.signal_clicked().connect([this] {
        winState_.MinimizeFromMaximized();
        iconify();
    });
    btRestore.signal_clicked().connect([this] { unmaximize(); });
    btClose.signal_clicked().connect([this] { close(); });
    btMainMenu.signal_clicked().connect([this] {
        mainmenu->UpdateList();
        mainmenu->PopupUnder(btMainMenu);
    });
}

void TMainForm::ConnectNavbar() {
    navbar_->onGoUrl = [this](TNavbarModel*, const std::string& url) { tabman_->NavGoUrl(url); };
    navbar_->onGoSearch = [this](TNavbarModel*, const std::string& text) {
        tabman_->NavGoSearch(text);
    };
    navbar_->onNavigate = [this](TNavbarModel*, TNavButtons b) { tabman_->NavNavigate(b); };
    navbar_->onAddBookmark = [this](TNavbarModel*) { tabman_->NavAddBookmark(); };
    navbar_->onUrlChange = [this](TNavbarModel*, const std::string& text) {
        tabman_->NavUrlChange(text);
    };
}

void TMainForm::ShowMusicByArtist(const std::string& artist) {
    tabman_->AddBrowserTab(VkAudioSearchUrl(artist, endpoints::kVkHost));
}

void TMainForm::AudioNeedAuth() {
    tabman_->AddBrowserTab(VkSignInUrl(endpoints::kVkHost));
}

void TMainForm::ConnectMenus() {
    mainmenu->miNewTab->signal_activate().connect([this] { tabman_->AddNewTab(); });
    // The menu item only sets a flag. main reads NeedClearCache after the loop has ended and
    // clears the cache folder once the engine has been shut down.
    mainmenu->miClearCache->signal_activate().connect([this] {
        NeedClearCache = true;
        Gtk::MessageDialog box(*this, kClearCacheMessage, false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK,
                               true);
        box.set_title("Zorvi 2");
        box.run();
    });
    mainmenu->miClearCookies->signal_activate().connect([this] { ClearCookies(); });
    mainmenu->miVKBGClear->signal_activate().connect([this] { tabman_->BrowserVKBackground(""); });
    mainmenu->miShowSource->signal_activate().connect(
        [this] { tabman_->ShowSources(tabman_->GetCurContent()); });
    mainmenu->miConfig->signal_activate().connect([this] { tabman_->ShowSettings(); });
    mainmenu->miAbout->signal_activate().connect([this] { tabman_->ShowAbout(); });
    mainmenu->miExit->signal_activate().connect([this] { close(); });
    mainmenu->onSkinChange = [this](TMainMenuModel*, const std::string& name) {
        MainMenuSkin(name);
    };
}

void TMainForm::MainMenuSkin(const std::string& name) {
    skins_->SetSkin(name);
}

// Visits every cookie, marks each one for deletion and returns true to go on; the completion
// callback does nothing.
void TMainForm::ClearCookies() {
    engine_.GetCookieManager().VisitAllCookies(
        [](const TCookie&, int, int, bool& del) {
            del = true;
            return true;
        },
        [] {});
}

// Reads the current skin's colour file and copies its ten tab colours one by one into the strip's
// colours. Each consumer is checked before use, because this runs both from RestoreLook and from
// later skin changes.
void TMainForm::LoadSkin() {
    zrvskin->load(SkinColorFile(skins_->SkinName()));
    TZrvTabColors c = ReadTabColors(*zrvskin);
    TTabStripColors sc;
    sc.Background = c.Background;
    sc.TabInActive = c.TabInActive;
    sc.TxtInActive = c.TxtInActive;
    sc.BrdInActive = c.BrdInActive;
    sc.TabActive = c.TabActive;
    sc.TxtActive = c.TxtActive;
    sc.BrdActive = c.BrdActive;
    sc.TabHot = c.TabHot;
    sc.TxtHot = c.TxtHot;
    sc.BrdHot = c.BrdHot;
    if (tabStrip_) tabStrip_->SetColors(sc);
    if (pages_ && pages_->FrameNew())
        pages_->FrameNew()->setBackground(zrvskin->getCssColor("FastDial.Background", 10066329));
    if (rPanel) rPanel->PlayerFrame().ReloadSkin();
}

// Before tabman_ exists the trash shows as empty; it shows as full when it holds at least one tab.
void TMainForm::TrashChange() {
    bool full = tabman_ && tabman_->history().countTrash() > 0;
    imgTrash_.set_from_icon_name(full ? "user-trash-full-symbolic" : "user-trash-symbolic",
                                 Gtk::ICON_SIZE_SMALL_TOOLBAR);
}

// Maximized, the window drops its decorations and shows its own minimize, restore and close
// buttons. Normal, the decorations come back, those buttons are hidden, and the window returns to
// its stored normal size.
void TMainForm::ApplyLayout(bool maximized) {
    if (maximized) {
        set_decorated(false);
        WinPanel.show();
        btMinimize.show();
        btRestore.show();
        btClose.show();
    } else {
        set_decorated(true);
        WinPanel.hide();
        resize(winState_.NormalWidth(), winState_.NormalHeight());
    }
}

// shown_ makes this run only once, on the first show, even if the window is later hidden and shown
// again.
void TMainForm::OnShow() {
    if (shown_) return;
    shown_ = true;
    if (winState_.StartMaximized()) {
        maximize();
        ApplyLayout(true);
    } else {
        ApplyLayout(false);
    }
    // The playlist comes before the tabs, so a restored page can add to it.
    rPanel->LoadPlaylist();
    // The addresses queued by OpenUrls before the first show go to LoadTabs once and are then
    // cleared, so they are not opened again.
    tabman_->LoadTabs(SafeMode, commandLineUrls_);
    commandLineUrls_.clear();
}

// Before the first show, addresses are queued for LoadTabs; after it, they open straight away;
// after closing, they are dropped. main calls this before form.show(), so the first command line
// is always queued.
void TMainForm::OpenUrls(const std::vector<std::string>& urls) {
    if (closed_) return;
    if (!shown_)
        commandLineUrls_.insert(commandLineUrls_.end(), urls.begin(), urls.end());
    else
        tabman_->OpenUrls(urls);
}

// A minimize is recorded with a zero size and never changes the layout. Otherwise the current size
// is reported as maximized or normal, and the layout changes only when the window state answers
// something other than Keep.
bool TMainForm::OnStateEvent(GdkEventWindowState* e) {
    if (closed_) return false;
    auto st = e->new_window_state;
    if (st & GDK_WINDOW_STATE_ICONIFIED) {
        winState_.Resized(TWinShow::Minimized, 0, 0);
        return false;
    }
    int w = 0, h = 0;
    get_size(w, h);
    TWinLayout l = winState_.Resized(
        (st & GDK_WINDOW_STATE_MAXIMIZED) ? TWinShow::Maximized : TWinShow::Normal, w, h);
    if (l != TWinLayout::Keep) ApplyLayout(l == TWinLayout::Maximized);
    return false;
}

// The normal size is recorded only while the window is neither maximized nor minimized, so a
// maximized size never overwrites it. Configure events before the first show are ignored.
bool TMainForm::OnConfigure(GdkEventConfigure*) {
    if (closed_ || !shown_) return false;
    auto st = get_window() ? get_window()->get_state() : Gdk::WindowState(0);
    if ((st & (Gdk::WINDOW_STATE_MAXIMIZED | Gdk::WINDOW_STATE_ICONIFIED)) == 0) {
        int w = 0, h = 0;
        get_size(w, h);
        winState_.Resized(TWinShow::Normal, w, h);
    }
    return false;
}

void TMainForm::FormClose() {
    // This runs from the delete event, from main's hide handler, from main after the loop and from
    // the destructor; only the first call does anything.
    if (closed_) return;
    closed_ = true;
    // The closing order: tab manager (saves tabs and bookmarks), then the rest.
    // The fast-dial page goes first, as its bridge holds the bookmark store.
    if (pages_) pages_->DropNewTabPage();
    // The tab manager goes before pages_ and tabStrip_, which it holds by reference.
    tabman_.reset();
    updateBar.reset();
    updater.reset();
    rPanelSplitter.reset(); // it follows the panel's reports
    rPanel.reset();         // saves the playlist
    // The audio library goes only after the panel built on it.
    audio_.reset();
    // The cookie adapter goes after the panel, because the panel's VK lookups call it through the
    // cookie source.
    cookies_.reset();
    advPanel.reset();
    pages_.reset();
    tabStrip_.reset();
    zrvskin.reset();
    VKStyle.reset();
    mainmenu.reset();
    trashmenu.reset();
}

} // namespace zrv
