// The About page's texts and the rule that keeps its dragged panel inside the page.
#pragma once

#include <string>

#include "core/version.h"

namespace zrv {

inline constexpr const char* kAboutCaption = "Zorvi - О программе...";
inline constexpr const char* kAboutDevelopers = "Разработчики:";

// "Zorvi версия " and the display form of the version.
std::string AboutVersionText(const TZrvVersion& v = kZrvVersion);

// Dragging the panel by its title row: the panel follows the pointer but
// never leaves the page (when the page is smaller than the panel, it stays
// at the top-left corner).
class TAboutPanelDrag {
public:
    void Begin(double pointerX, double pointerY, int panelX, int panelY);
    // The panel's new position for the pointer at (x, y) in a page of
    // areaW × areaH; the panel is panelW × panelH.
    void Move(double x, double y, int areaW, int areaH, int panelW, int panelH, int& outX,
              int& outY) const;
    void End() { active_ = false; }
    bool Active() const { return active_; }

    // Where a panel sits before the user moves it: centred, not above the top.
    static void Centre(int areaW, int areaH, int panelW, int panelH, int& outX, int& outY);

private:
    bool active_ = false;
    double grabX_ = 0, grabY_ = 0;
};

} // namespace zrv
