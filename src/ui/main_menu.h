// The main menu's fixed layout and its skin submenu: names, columns, the check mark, the choice.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zrv {

class TMainMenuModel;
using TSkinChangeEvent = std::function<void(TMainMenuModel* sender, const std::string& skin)>;

// Captions of the menu, top to bottom ("-" is a separator); the tools
// submenu follows its own item.
inline constexpr const char* kMiNewTab = "Новая страница";
inline constexpr const char* kMiThemes = "Оформление";
inline constexpr const char* kMiTools = "Инструменты";
inline constexpr const char* kMiClearCache = "Очистка кэша браузера";
inline constexpr const char* kMiClearCookies = "Очистка Cookies";
inline constexpr const char* kMiVKBGClear = "Убрать фон VK";
inline constexpr const char* kMiShowSource = "Показать исходный код";
inline constexpr const char* kMiConfig = "Настройки...";
inline constexpr const char* kMiAbout = "О программе...";
inline constexpr const char* kMiExit = "Выход";
// What the main window says after the cache-clearing command.
inline constexpr const char* kClearCacheMessage = "Кеш очистится поcле перезапуска Zorvi";

// One radio item of the skin submenu and where it sits.
struct TSkinMenuEntry {
    std::string name;
    int column = 0, row = 0; // a new column every 20 items
    bool checked = false;
};

class TMainMenuModel {
public:
    static constexpr int kSkinsPerColumn = 20;

    TMainMenuModel() = default;
    virtual ~TMainMenuModel() = default;
    TMainMenuModel(const TMainMenuModel&) = delete;
    TMainMenuModel& operator=(const TMainMenuModel&) = delete;

    // Replaces the skin list: `names` in the skinning component's order,
    // `current` its current skin (checked only on an exact match).
    void LoadSkins(const std::vector<std::string>& names, const std::string& current);
    const std::vector<TSkinMenuEntry>& SkinEntries() const { return skinList; }
    // The skin item at `position` was chosen; outside the list raises nothing.
    void SkinClicked(int position);
    // Called right before the menu opens; there is nothing to refresh.
    void UpdateList() {}

    TSkinChangeEvent onSkinChange;

protected:
    virtual void SkinsRebuilt() {}

private:
    std::vector<TSkinMenuEntry> skinList;
};

} // namespace zrv
