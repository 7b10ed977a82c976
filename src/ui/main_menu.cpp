// The skin submenu's rules: one entry per skin, twenty to a column, the current one checked.
#include "ui/main_menu.h"

namespace zrv {

void TMainMenuModel::LoadSkins(const std::vector<std::string>& names, const std::string& current) {
    skinList.clear();
    for (size_t i = 0; i < names.size(); ++i) {
        const int n = static_cast<int>(i);
        skinList.push_back(
            {names[i], n / kSkinsPerColumn, n % kSkinsPerColumn, names[i] == current});
    }
    SkinsRebuilt();
}

void TMainMenuModel::SkinClicked(int position) {
    if (position < 0 || position >= static_cast<int>(skinList.size())) return;
    // Copy: a listener may rebuild the list (the main window does, after the switch).
    const std::string name = skinList[static_cast<size_t>(position)].name;
    if (onSkinChange) onSkinChange(this, name);
}

} // namespace zrv
