// The tabs: the strip, one content per tab, the browser frames, the special
// pages.
#include "browser/tab_manager.h"

#include <glib.h>

#include <algorithm>
#include <stdexcept>

#include "bridge/script_loader.h"
#include "bridge/vk_style.h"
#include "browser/browser_popup.h"
#include "browser/permission_store.h"
#include "browser/zoom_store.h"
#include "core/settings.h"
#include "fastdial/bookmarks.h"
#include "fastdial/favicon_list.h"

namespace zrv {

namespace {
const char* const kCaptionNewTab = "Новая страница";
const char* const kCaptionSettings = "Настройки";
const char* const kCaptionAbout = "О Программе...";
const char* const kCaptionLoading = "Загрузка...";
} // namespace

// Wires the strip's callbacks to this manager and creates the stores. Each store file lives under
// cfg_.userDir; icons bundled with the program come from cfg_.dataDir.
TZrvTabManager::TZrvTabManager(TTabStrip& strip, TTabPages& pages, TNavbarControl& navbar,
                               TPageFeatures& features, TEngine& engine, TTabManagerConfig config)
    : strip_(strip), pages_(pages), navbar_(navbar), features_(features), engine_(engine),
      cfg_(std::move(config)) {
    Favicons_ = std::make_unique<TFaviconList>(cfg_.dataDir + "/icons");
    Favicons_->FaviconDir = cfg_.userDir + "/favicons";
    strip_.onAddClick = [this](TTabStrip*) { AddNewTab(); };
    strip_.onChange = [this](TTabStrip*) { TabChange(); };
    strip_.onTabClose = [this](TTabStrip*, int index, int& activeAfter) {
        return TabClose(index, activeAfter);
    };
    strip_.onGetImageIndex = [this](TTabStrip*, int index) { return TabImage(index); };
    // After a drag the active tab may sit at another index, so oldtab is updated first, keeping
    // TabChange from treating the move as a switch. The saved tabs then take the new order.
    strip_.onTabMoved = [this](TTabStrip*, int, int) {
        oldtab = strip_.ActiveIndex();
        RebuildSavedTabs();
    };
    AniTimer.onTimer = [this](TZrvTimer*) { Animate(); };
    // The timer is one-shot: it disables itself and then opens the pending popup, so tabs are
    // never inserted from inside a frame's own callback.
    PopupTimer.onTimer = [this](TZrvTimer* t) {
        t->setEnabled(false);
        processPopups();
    };
    AniTimer.setEnabled(true);
    Bookmarks_ = std::make_unique<TBMStorage>(cfg_.userDir + "/bookmarks.jso");
    history_ = std::make_unique<TZrvHistory>(cfg_.userDir + "/history.jso", 10);
    // With no user folder, both stores get an empty path and keep their answers in memory only.
    Zoom_ = std::make_unique<TZoomStore>(cfg_.userDir.empty() ? "" : cfg_.userDir + "/zoom.jso");
    Permissions_ = std::make_unique<TPermissionStore>(
        cfg_.userDir.empty() ? "" : cfg_.userDir + "/permissions.jso");
    // The permission store has been read just above, so the engine knows the allowed and denied
    // notification origins before any tab exists.
    engine_.SetNotificationPermissions(Permissions_->NotificationOrigins(true),
                                       Permissions_->NotificationOrigins(false));
    ScriptLoader_ = std::make_unique<TScriptLoader>(cfg_.dataDir);
    ScriptLoader_->LoadScripts();
}

// Teardown order matters. The strip's callbacks are dropped before strip_.Clear(), so clearing
// cannot call back into a half-destroyed manager. Pages are removed before the contents that own
// their frames are freed.
TZrvTabManager::~TZrvTabManager() {
    AniTimer.setEnabled(false);
    // A run that ends before its tabs were restored (a logout during start-up)
    // writes the saved tabs back as it found them.
    if (tabsLoaded_) {
        RebuildSavedTabs();
        if (GetSettings().getIntDef("ClearTrash", 1) == 1) history_->clearTrash();
        if (GetSettings().getIntDef("ClearTabs", 0) == 1) history_->clearTabs();
    }
    strip_.onChange = nullptr;
    strip_.onTabClose = nullptr;
    strip_.onGetImageIndex = nullptr;
    strip_.onAddClick = nullptr;
    strip_.onTabMoved = nullptr;
    strip_.Clear();
    TabOrder_.clear();
    for (auto& c : contents_)
        if (c->Browser) pages_.RemoveBrowserPage(c->Browser.get());
    contents_.clear();
    Bookmarks_.reset(); // writes bookmarks.jso
    history_.reset();   // writes history.jso
    ScriptLoader_.reset();
    Favicons_.reset();
}

// Returns null for an index out of range, and for a content marked closed that the strip still
// holds between TabClose and its deletion of the tab.
TTabContent* TZrvTabManager::ContentAt(int index) const {
    if (index < 0 || index >= strip_.Count()) return nullptr;
    auto* c = static_cast<TTabContent*>(strip_.Data(index));
    return c && !c->closed ? c : nullptr;
}

TTabContent* TZrvTabManager::GetCurContent() const {
    return ContentAt(strip_.ActiveIndex());
}

int TZrvTabManager::GetTabIndex(const TTabContent* content) const {
    return strip_.IndexOfData(content);
}

// A linear scan through ContentAt, so a closed tab's frame yields -1. The frame callbacks rely on
// this to ignore events from tabs no longer shown.
int TZrvTabManager::GetBrowserIndex(const TFrameBrowser* frame) const {
    for (int i = 0; i < strip_.Count(); ++i) {
        TTabContent* c = ContentAt(i);
        if (c && c->Browser.get() == frame) return i;
    }
    return -1;
}

// contents_ owns the new record; the caller still has to put it into TabOrder_ and into the strip.
TTabContent* TZrvTabManager::NewContent(TTabContentType type) {
    contents_.push_back(std::make_unique<TTabContent>());
    TTabContent* c = contents_.back().get();
    c->TabType = type;
    return c;
}

// The record is freed here, so the strip must no longer point at it. OpenInNewTabPage calls
// SetData with the replacement first.
void TZrvTabManager::DestroyContent(TTabContent* c) {
    TabOrder_.remove(c);
    if (c->Browser) pages_.RemoveBrowserPage(c->Browser.get());
    contents_.remove_if([c](const std::unique_ptr<TTabContent>& p) { return p.get() == c; });
}

// TabOrder_ keeps the most recently shown content last. Every content is pushed when it is
// created, so a missing one means that rule was broken; this throws logic_error.
void TZrvTabManager::MoveToOrderEnd(TTabContent* c) {
    auto it = std::find(TabOrder_.begin(), TabOrder_.end(), c);
    if (it == TabOrder_.end()) throw std::logic_error("Content not found in TabOrder");
    TabOrder_.erase(it);
    TabOrder_.push_back(c);
}

bool TZrvTabManager::IsBookmarked(const std::string& url) const {
    return Bookmarks_->findUrl(url) >= 0;
}

// Puts the page and the bar into the state of c's type. It ends by moving c to the end of
// TabOrder_, which makes it the tab TabClose falls back to next.
void TZrvTabManager::ShowContent(TTabContent* c) {
    if (!c) return;
    switch (c->TabType) {
    case tctNewTab:
        pages_.ShowNewTabPage();
        navbar_.setBrowserStatus(false, false, false, false);
        navbar_.setBookmarkStatus(false, false);
        navbar_.setZoom(1.0);
        navbar_.setProgress(0, false);
        navbar_.focusUrl();
        if (onShowAdv) onShowAdv(this, true);
        break;
    case tctBrowser:
        pages_.ShowBrowserPage(c->Browser.get());
        navbar_.setBrowserStatus(c->canBack, c->canForw, c->isLoading, true);
        navbar_.setBookmarkStatus(true, IsBookmarked(c->Url));
        navbar_.setZoom(c->Browser->ZoomLevel());
        navbar_.setProgress(c->progress, c->isLoading);
        c->Browser->Focus();
        if (onShowAdv) onShowAdv(this, false);
        break;
    case tctSettings:
    case tctAbout:
        if (c->TabType == tctSettings)
            pages_.ShowSettingsPage();
        else
            pages_.ShowAboutPage();
        navbar_.setBrowserStatus(false, false, false, false);
        navbar_.setBookmarkStatus(false, false);
        navbar_.setZoom(1.0);
        navbar_.setProgress(0, false);
        if (onShowAdv) onShowAdv(this, false);
        break;
    }
    MoveToOrderEnd(c);
}

// The strip may report a change for an index already shown; oldtab filters that out. A missing or
// closed content only updates oldtab. The address is set before ShowContent so the bar shows the
// new tab's text.
void TZrvTabManager::TabChange() {
    int active = strip_.ActiveIndex();
    if (active == oldtab) return;
    TTabContent* c = ContentAt(active);
    if (!c) {
        oldtab = active;
        return;
    }
    navbar_.setUrl(c->Url);
    oldtab = active;
    ShowContent(c);
}

// Marks the tabs as loaded, so the saved tabs are rebuilt from now on and written back at exit.
void TZrvTabManager::AddNewTab() {
    tabsLoaded_ = true;
    TTabContent* c = NewContent(tctNewTab);
    TabOrder_.push_back(c);
    strip_.AddTab(kCaptionNewTab, c); // raises the change that shows it
    pages_.ShowNewTabPage();
}

// The frame gets the shared stores, the script loader and the search host before Initialize. Its
// page is added before BindFrame, and c->Url holds the requested address so SavedUrl has something
// to save before the page reports one.
void TZrvTabManager::MakeBrowser(TTabContent* c, const std::string& url) {
    c->TabType = tctBrowser;
    c->ImageIndex = 0;
    c->Browser = std::make_unique<TFrameBrowser>(engine_, features_, cfg_.vkHost, cfg_.vkMobileHost,
                                                 cfg_.userDir + "/favicons");
    c->Browser->ScriptLoader = ScriptLoader_.get();
    c->Browser->VKStyle = VKStyle;
    c->Browser->ZoomStore = Zoom_.get();
    c->Browser->Permissions = Permissions_.get();
    c->Browser->searchHost = cfg_.searchHost;
    c->Browser->Initialize();
    pages_.AddBrowserPage(c->Browser.get());
    BindFrame(c);
    c->Url = url;
    if (GetSettings().getInt("Mobile") == 1) c->Browser->setMobileMode(true);
}

void TZrvTabManager::AddBrowserTab(const std::string& url) {
    InsertBrowserTab(url, strip_.Count());
}

// A position at or past the end appends. The tab is captioned as loading until onTitleChange
// renames it. GoToUrl runs only after the strip holds c, so the frame's first events find its
// index.
void TZrvTabManager::InsertBrowserTab(const std::string& url, int position) {
    tabsLoaded_ = true;
    TTabContent* c = NewContent(tctBrowser);
    MakeBrowser(c, url);
    TabOrder_.push_back(c);
    if (position >= strip_.Count())
        strip_.AddTab(kCaptionLoading, c);
    else
        strip_.InsertTab(position, kCaptionLoading, c);
    c->Browser->GoToUrl(url);
    strip_.Repaint();
    RebuildSavedTabs();
}

// Only one settings tab exists: an existing one is activated. A new one is shown through the
// strip's change event.
void TZrvTabManager::ShowSettings() {
    for (int i = 0; i < strip_.Count(); ++i)
        if (ContentAt(i) && ContentAt(i)->TabType == tctSettings) return strip_.SetActiveIndex(i);
    TTabContent* c = NewContent(tctSettings);
    TabOrder_.push_back(c);
    strip_.AddTab(kCaptionSettings, c);
}

void TZrvTabManager::ShowAbout() {
    for (int i = 0; i < strip_.Count(); ++i)
        if (ContentAt(i) && ContentAt(i)->TabType == tctAbout) return strip_.SetActiveIndex(i);
    TTabContent* c = NewContent(tctAbout);
    TabOrder_.push_back(c);
    strip_.AddTab(kCaptionAbout, c);
}

// Turns the active new-tab page into a browser at the same index. SetData swaps the strip's
// pointer before DestroyContent frees the old record. The active index does not change, so
// TabChange would not show the new content; ShowContent is called directly.
void TZrvTabManager::OpenInNewTabPage(const std::string& url) {
    int index = strip_.ActiveIndex();
    TTabContent* old = ContentAt(index);
    if (!old) return;
    strip_.SetCaption(index, kCaptionLoading);
    MoveToOrderEnd(old);
    TTabContent* c = NewContent(tctBrowser);
    MakeBrowser(c, url);
    strip_.SetData(index, c);
    DestroyContent(old);
    TabOrder_.push_back(c);
    ShowContent(c);
    c->Browser->GoToUrl(url);
    RebuildSavedTabs();
}

void TZrvTabManager::NewTabOpenUrl(const std::string& url) {
    TTabContent* c = GetCurContent();
    if (c && c->TabType == tctNewTab) OpenInNewTabPage(url);
}

// Refuses to close the last tab. Records spliced into closed_ by the previous close are freed now,
// because the strip has deleted those tabs by this point.
bool TZrvTabManager::TabClose(int index, int& activeAfter) {
    closed_.clear(); // records of tabs the strip has deleted by now
    if (strip_.Count() <= 1) return false;
    TTabContent* c = ContentAt(index);
    if (!c) return false;
    RebuildSavedTabs();
    // The saved list was just rebuilt, so the number of saved tabs to the left is this tab's place
    // in it. Example: tabs [A, new-tab, B, settings]; closing B (index 2) counts one saved tab, so
    // saved entry 1 goes to the trash.
    if (SavedUrl(c)) {
        int saved = 0;
        for (int i = 0; i < index; ++i)
            if (SavedUrl(ContentAt(i))) ++saved;
        history_->moveToTrash(saved);
    }
    // Once c is removed, the last entry of TabOrder_ is the most recently shown of the remaining
    // tabs; it becomes the next tab shown.
    MoveToOrderEnd(c);
    // The strip still holds the content until it deletes the tab after this
    // handler: the frame goes now, the record a little later.
    TabOrder_.remove(c);
    if (c->Browser) pages_.RemoveBrowserPage(c->Browser.get());
    c->Browser.reset();
    c->closed = true;
    // Ownership moves into closed_, so the pointer the strip still holds stays valid until the
    // next TabClose.
    closed_.splice(
        closed_.end(), contents_,
        std::find_if(contents_.begin(), contents_.end(),
                     [c](const std::unique_ptr<TTabContent>& p) { return p.get() == c; }));
    TTabContent* next = TabOrder_.back();
    int nextIndex = GetTabIndex(next);
    // Indices are given as they will be after the deletion. Example: closing index 1 with next at
    // index 3 gives 2; with next at 0 it stays 0.
    activeAfter = nextIndex > index ? nextIndex - 1 : nextIndex;
    // The strip raises its change after deleting; make sure it shows `next`
    // even when the index it lands on is the one remembered.
    oldtab = -1;
    return true;
}

// Image 1 is the new-tab icon. A loading browser tab shows frame LoadAFrame + 2, that is 2 to 9
// for frames 0 to 7. Otherwise it shows its favicon index, where 0 means none.
int TZrvTabManager::TabImage(int index) const {
    TTabContent* c = ContentAt(index);
    if (!c) return 0;
    switch (c->TabType) {
    case tctNewTab:
        return 1;
    case tctBrowser:
        return c->isLoading ? c->LoadAFrame + 2 : c->ImageIndex;
    default:
        return 0;
    }
}

// Every loading browser tab advances one frame per tick, wrapping after 8. The strip repaints only
// when at least one tab moved.
void TZrvTabManager::Animate() {
    bool any = false;
    for (auto& c : contents_) {
        if (c->TabType == tctBrowser && c->isLoading) {
            c->LoadAFrame = (c->LoadAFrame + 1) % 8;
            any = true;
        }
    }
    if (any) strip_.Repaint();
}

// Only browser tabs are saved. An address starting with "data:" is dropped, and that includes the
// source views opened by onShowSource.
std::optional<std::string> TZrvTabManager::SavedUrl(const TTabContent* c) const {
    if (!c || c->TabType != tctBrowser) return std::nullopt;
    std::string url = c->Browser->GetUrl();
    // A page that has not reported an address yet is remembered by the
    // address it was opened on, so a quick exit loses no tab.
    if (url.empty()) url = c->Url;
    // Page sources shown as data: addresses are not worth keeping.
    if (url.rfind("data:", 0) == 0) return std::nullopt;
    return url;
}

// Each tab is saved with its caption as the title, or its address when the caption is empty.
void TZrvTabManager::RebuildSavedTabs() {
    // While the saved tabs are being reopened, the strip holds only part of
    // them: the saved list stays as it was read until the restore is over.
    if (!tabsLoaded_ || restoring_) return;
    std::vector<THistoryItem> tabs;
    for (int i = 0; i < strip_.Count(); ++i) {
        auto url = SavedUrl(ContentAt(i));
        if (!url) continue;
        THistoryItem item;
        item.title = strip_.Caption(i);
        item.url = *url;
        if (item.title.empty()) item.title = item.url;
        tabs.push_back(std::move(item));
    }
    history_->setTabs(std::move(tabs)); // written soon when it differs
}

// Each callback first looks up the frame's current index, since tabs move and close. The callbacks
// that capture c update it even for background tabs, so ShowContent can restore the bar later.
void TZrvTabManager::BindFrame(TTabContent* c) {
    TFrameBrowser* f = c->Browser.get();
    f->onTitleChange = [this](TFrameBrowser* s, const std::string& title) {
        int i = GetBrowserIndex(s);
        if (i < 0) return;
        strip_.SetCaption(i, title);
        strip_.Repaint();
        RebuildSavedTabs(); // the saved tabs carry their titles
    };
    f->onUrlChange = [this, c](TFrameBrowser* s, const std::string& url) {
        int i = GetBrowserIndex(s);
        if (i < 0) return;
        c->Url = url;
        // Only the active tab drives the bar; the others keep their address in c->Url.
        if (i == strip_.ActiveIndex()) {
            navbar_.setUrl(url);
            navbar_.setBookmarkStatus(true, IsBookmarked(url));
        }
        RebuildSavedTabs();
    };
    f->onNavStateChange = [this, c](TFrameBrowser* s, bool loading, bool back, bool fwd) {
        int i = GetBrowserIndex(s);
        if (i < 0) return;
        c->canBack = back;
        c->canForw = fwd;
        // The strip repaints only when loading flips, because that is when TabImage changes
        // between the animation and the favicon.
        if (loading != c->isLoading) {
            c->isLoading = loading;
            strip_.Repaint();
        }
        if (i == strip_.ActiveIndex()) {
            navbar_.setBrowserStatus(back, fwd, loading, true);
            navbar_.setProgress(c->progress, loading);
        }
    };
    f->onLoadProgress = [this, c](TFrameBrowser* s, double p) {
        c->progress = p;
        if (GetBrowserIndex(s) == strip_.ActiveIndex()) navbar_.setProgress(p, c->isLoading);
    };
    f->onNotification = [this](TFrameBrowser* s, const TWebNotification& note) {
        if (!onNotification) return;
        onNotification(this, note.title, note.body, [this, s, id = note.id] {
            // The tab may have closed since; only a frame still in the strip is asked.
            const int i = GetBrowserIndex(s);
            if (i < 0) return;
            strip_.SetActiveIndex(i);
            s->NotificationClicked(id);
        });
    };
    f->onZoomChange = [this](TFrameBrowser* s, double level) {
        if (GetBrowserIndex(s) == strip_.ActiveIndex()) navbar_.setZoom(level);
    };
    // The previous favicon slot is released before a new one is taken; an empty path falls back to
    // index 0, the default image.
    f->onFavicon = [this, c](TFrameBrowser*, const std::string& path) {
        if (c->ImageIndex != 0) Favicons_->freeIconIdx(c->ImageIndex);
        c->ImageIndex = path.empty() ? 0 : Favicons_->getIcon(path);
        strip_.Repaint();
    };
    // The fast-dial page gives the icon to the bookmarks of that page.
    f->onFaviconUrl = [this](TFrameBrowser*, const std::string& pageUrl,
                             const std::string& iconUrl) {
        if (pages_.NewTabPageExists()) pages_.StoreFavicon(pageUrl, iconUrl);
    };
    // Only one popup is held: several before the timer fires leave just the last. It opens right
    // after its opener; an opener not found gives -1 + 1 = 0, the first position.
    f->onPopup = [this](TFrameBrowser* s, const std::string& url) {
        LastPopup_.url = url;
        LastPopup_.insert_index = GetBrowserIndex(s) + 1;
        PopupTimer.setEnabled(true);
    };
    f->onVKBackgroundChange = [this](TFrameBrowser*, const std::string& url) {
        BrowserVKBackground(url);
    };
    f->onShowSource = [this](TFrameBrowser* s, const std::string& source) {
        // The source opens as plain text in a tab next to the page.
        gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(source.data()), source.size());
        LastPopup_.url = std::string("data:text/plain;charset=utf-8;base64,") + b64;
        g_free(b64);
        LastPopup_.insert_index = GetBrowserIndex(s) + 1;
        PopupTimer.setEnabled(true);
    };
}

// The address is taken and cleared first, so a second tick has nothing to open. The insert index
// is clamped, since tabs may have closed after it was recorded.
void TZrvTabManager::processPopups() {
    if (LastPopup_.url.empty()) return;
    std::string url = std::move(LastPopup_.url);
    LastPopup_.url.clear();
    InsertBrowserTab(url, std::clamp(LastPopup_.insert_index, 0, strip_.Count()));
}

void TZrvTabManager::SavePage(TTabContent* c) {
    if (c && c->TabType == tctBrowser) features_.SavePage(c->Url);
}

void TZrvTabManager::ShowSources(TTabContent* c) {
    if (c && c->TabType == tctBrowser) c->Browser->ShowSources();
}

void TZrvTabManager::setMobileMode(bool on) {
    for (auto& c : contents_)
        if (c->TabType == tctBrowser) c->Browser->setMobileMode(on);
}

// The background is stored in the settings and applied to every browser tab, not only to the tab
// that asked.
void TZrvTabManager::BrowserVKBackground(const std::string& url) {
    if (!VKStyle) return;
    // An address that may not go into the style sheet changes nothing.
    if (!VKStyle->setBackground(url)) return;
    GetSettings().setString("VKBackground", url);
    for (auto& c : contents_)
        if (c->TabType == tctBrowser) c->Browser->RestyleVK();
}

std::string TZrvTabManager::SearchUrl(const std::string& text) const {
    return YandexSearchUrl(text, cfg_.searchHost);
}

// On the new-tab page the tab becomes a browser; in a browser tab the frame navigates; settings
// and about tabs ignore the request.
void TZrvTabManager::NavGoUrl(const std::string& url) {
    TTabContent* c = GetCurContent();
    if (!c) return;
    if (c->TabType == tctNewTab)
        OpenInNewTabPage(url);
    else if (c->TabType == tctBrowser)
        c->Browser->GoToUrl(url);
}

void TZrvTabManager::NavGoSearch(const std::string& text) {
    NavGoUrl(SearchUrl(text));
}

void TZrvTabManager::NavNavigate(TNavButtons button) {
    TTabContent* c = GetCurContent();
    if (c && c->TabType == tctBrowser) c->Browser->Navigate(button);
}

// Toggles the bookmark for c->Url, which can be text typed into the field (NavUrlChange), and
// updates the star to match.
void TZrvTabManager::NavAddBookmark() {
    TTabContent* c = GetCurContent();
    if (!c) return;
    int found = Bookmarks_->findUrl(c->Url);
    if (found < 0) {
        TBookmark bm;
        bm.title = strip_.Caption(strip_.ActiveIndex());
        bm.url = c->Url;
        Bookmarks_->add(bm);
        navbar_.setBookmarkStatus(true, true);
    } else {
        Bookmarks_->Delete(found);
        navbar_.setBookmarkStatus(true, false);
    }
}

// Typed text replaces c->Url until the frame's next onUrlChange, so bookmarking and SavePage act
// on it meanwhile.
void TZrvTabManager::NavUrlChange(const std::string& text) {
    if (TTabContent* c = GetCurContent()) c->Url = text;
}

// Rebuilding first brings the trash indices and the saved list into line with the open tabs before
// the entry moves.
void TZrvTabManager::TrashRecover(int index) {
    if (index < 0 || index >= history_->countTrash()) return;
    const std::string url = history_->getTrash(index).url;
    RebuildSavedTabs();
    // Out of the trash first: the new tab rebuilds the saved tabs itself, and
    // the entry moved afterwards would stand in them twice.
    history_->moveFromTrash(index);
    AddBrowserTab(url);
}

void TZrvTabManager::CloseActiveTab() {
    if (strip_.ActiveIndex() >= 0) strip_.CloseTab(strip_.ActiveIndex());
}

void TZrvTabManager::ReopenLastClosedTab() {
    // The newest entry is the last one.
    if (history_->countTrash() > 0) TrashRecover(history_->countTrash() - 1);
}

// Wraps in both directions. Example: four tabs, active 0, backward gives (0 + 3) % 4 = 3. With no
// active tab, the first one is chosen.
void TZrvTabManager::CycleTabs(bool forward) {
    if (strip_.Count() < 2) return;
    const int active = strip_.ActiveIndex();
    const int n = strip_.Count();
    strip_.SetActiveIndex(active < 0 ? 0 : (active + (forward ? 1 : n - 1)) % n);
}

void TZrvTabManager::ZoomActive(int direction) {
    TTabContent* c = GetCurContent();
    if (c && c->TabType == tctBrowser && c->Browser) c->Browser->Zoom(direction);
}

void TZrvTabManager::FindInActive() {
    TTabContent* c = GetCurContent();
    if (c && c->TabType == tctBrowser && c->Browser) c->Browser->ShowFind();
}

void TZrvTabManager::TrashClear() {
    history_->clearTrash();
}

// Safe mode restores nothing. restoring_ stops each AddBrowserTab from overwriting the saved list
// while only part of it is open. A new-tab page is added only when there is nothing to restore and
// nothing to open.
void TZrvTabManager::LoadTabs(bool safemode, const std::vector<std::string>& openUrls) {
    tabsLoaded_ = true;
    std::vector<std::string> urls;
    if (!safemode)
        for (int i = 0; i < history_->countTab(); ++i)
            urls.push_back(history_->getTab(i).url);
    if (urls.empty() && openUrls.empty()) {
        AddNewTab();
    } else {
        restoring_ = true;
        for (const auto& u : urls)
            AddBrowserTab(u);
        restoring_ = false;
    }
    // Addresses from the command line come after the restored tabs; the last
    // one is shown.
    OpenUrls(openUrls);
}

// Each address gets its own tab at the end of the strip.
void TZrvTabManager::OpenUrls(const std::vector<std::string>& urls) {
    for (const auto& u : urls)
        AddBrowserTab(u);
}

} // namespace zrv
