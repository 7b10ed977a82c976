// The banner panel's logic: the banner manager it owns, the picture click, hiding.
#include "ui/adv_panel.h"

#include "core/log.h"

namespace zrv {

TAdvPanelModel::TAdvPanelModel(const std::string& listFile) : mgr(std::make_unique<TAdvManager>()) {
    mgr->LoadFromFile(listFile);
    mgr->onImageReady = [this](TAdvManager*, GdkPixbuf* image) { AdvImageReady(image); };
}

TAdvPanelModel::~TAdvPanelModel() {
    mgr->onImageReady = nullptr;
}

void TAdvPanelModel::NextBanner() {
    mgr->nextImage();
}

void TAdvPanelModel::Image1Click() {
    if (!onOpenAdv) return;
    const std::string url = mgr->getCurrentUrl();
    // An empty picture is no link: a click on it must not open a blank tab.
    if (url.empty()) return;
    try {
        onOpenAdv(this, url);
    } catch (...) {
        // The owner's failure stays with the owner.
        LogInfo(ELogDomain::App,
                std::string("Banner link handler failed: ") + CurrentExceptionText());
    }
}

void TAdvPanelModel::sSpeedButton1Click() {
    HidePanel();
}

void TAdvPanelModel::ShowAdv(bool /*show*/) {
    HidePanel();
}

} // namespace zrv
