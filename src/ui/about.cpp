// The About page's version text and panel dragging, free of the toolkit.
#include "ui/about.h"

#include <algorithm>

namespace zrv {

std::string AboutVersionText(const TZrvVersion& v) {
    return "Zorvi версия " + VersionCaption(v);
}

void TAboutPanelDrag::Begin(double pointerX, double pointerY, int panelX, int panelY) {
    active_ = true;
    // The pointer's offset inside the panel is kept so the panel does not jump under it: pointer
    // (150,120) on a panel at (100,100) gives a grab of (50,20).
    grabX_ = pointerX - panelX;
    grabY_ = pointerY - panelY;
}

void TAboutPanelDrag::Move(double x, double y, int areaW, int areaH, int panelW, int panelH,
                           int& outX, int& outY) const {
    // The max(0, …) keeps std::clamp's upper bound from falling below its lower one. For example,
    // an area 400 wide and a panel 500 wide give the bound 0.
    outX = std::clamp(static_cast<int>(x - grabX_), 0, std::max(0, areaW - panelW));
    outY = std::clamp(static_cast<int>(y - grabY_), 0, std::max(0, areaH - panelH));
}

void TAboutPanelDrag::Centre(int areaW, int areaH, int panelW, int panelH, int& outX, int& outY) {
    // Example: an 800×600 area and a 500×400 panel give (150,100).
    outX = std::max(0, (areaW - panelW) / 2);
    outY = std::max(0, (areaH - panelH) / 2);
}

} // namespace zrv
