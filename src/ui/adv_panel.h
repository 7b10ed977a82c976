// The banner panel's logic: the banner manager it owns, the picture click, hiding.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <functional>
#include <memory>
#include <string>

#include "ui/adv_manager.h"

namespace zrv {

class TAdvPanelModel;
using TAdvUrlEvent = std::function<void(TAdvPanelModel* sender, const std::string& url)>;

inline constexpr const char* kAdvListFile = "./data/adv/default.jso";
inline constexpr const char* kAdvCaption = "Спонсор";
inline constexpr const char* kAdvHideHint = "Скрыть панель";

class TAdvPanelModel {
public:
    // Reads the banner list once; no banner is shown until NextBanner.
    explicit TAdvPanelModel(const std::string& listFile = kAdvListFile);
    virtual ~TAdvPanelModel();
    TAdvPanelModel(const TAdvPanelModel&) = delete;
    TAdvPanelModel& operator=(const TAdvPanelModel&) = delete;

    void NextBanner();
    // Asks the owner to open the banner's address; with no banner on show
    // there is nothing to open.
    void Image1Click();
    // The panel's own hide button.
    void sSpeedButton1Click();
    // The tab manager's report that the fast-dial page was shown (or left).
    // Banners are switched off in this program: the panel hides either way.
    void ShowAdv(bool show);

    std::unique_ptr<TAdvManager> mgr;
    TAdvUrlEvent onOpenAdv;

protected:
    // A banner picture is ready (owned by the manager).
    virtual void AdvImageReady(GdkPixbuf* /*image*/) {}
    virtual void HidePanel() {}
};

} // namespace zrv
