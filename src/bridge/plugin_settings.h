// The settings page's rules: download folder, what to clear at exit, the page extensions and their
// switches.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"

namespace zrv {

// One page extension as data/scriptinfo.jso describes it.
struct TScriptInfo {
    std::string name;
    std::string description;
    int imageID = -1;
    int scriptID = -1; // -1: the element has none, so it cannot be switched
};

// The elements of a JSON array in order; anything else gives no elements.
// Members of the wrong kind read as their defaults.
std::vector<TScriptInfo> ParseScriptInfo(const std::string& text);
std::vector<TScriptInfo> LoadScriptInfo(const std::string& path);

inline constexpr const char* kScriptInfoFile = "./data/scriptinfo.jso";

// Texts of the page.
inline constexpr const char* kTabGeneral = "Основные";
inline constexpr const char* kTabNetwork = "Сеть";
inline constexpr const char* kTabVKExt = "Расширения ВКонтакте";
inline constexpr const char* kDownloadDirLabel = "Директория для загрузки файлов:";
inline constexpr const char* kChangeDir = "Изменить";
inline constexpr const char* kDefaultDir = "По умолчанию";
inline constexpr const char* kClearTrashText = "При закрытии программы очищать \"Корзину вкладок\"";
inline constexpr const char* kClearTabsText = "При закрытии программы закрывать все вкладки";
inline constexpr const char* kChooseFolder = "Выберите папку";
inline constexpr const char* kExtTitleEmpty = "Заголовок";
inline constexpr const char* kExtSwitchOff = "Выключить";
inline constexpr const char* kExtOn = "Включено";
inline constexpr const char* kExtOff = "Выключено";

class TPluginSettingsModel;
using TPluginSettingsEvent = std::function<void(TPluginSettingsModel* sender)>;

class TPluginSettingsModel {
public:
    explicit TPluginSettingsModel(TSettingsRegistry& settings,
                                  const std::string& scriptInfoFile = kScriptInfoFile);
    virtual ~TPluginSettingsModel() = default;
    TPluginSettingsModel(const TPluginSettingsModel&) = delete;
    TPluginSettingsModel& operator=(const TPluginSettingsModel&) = delete;

    const std::vector<TScriptInfo>& ScriptInfo() const { return scripts_; }

    // The general page.
    void configDownloadDir(); // DownloadDir from the setting, or the default folder
    const std::string& DownloadDir() const { return downloadDir_; }
    void ChooseDownloadDir(const std::string& folder); // the chooser was confirmed
    void ResetDownloadDir();                           // "По умолчанию"
    bool ClearTrash() const;
    bool ClearTabs() const;
    void SetClearTrash(bool on);
    void SetClearTabs(bool on);

    // The extension page.
    void Select(int index); // -1 selects nothing
    int Selected() const { return selected_; }
    // The switch of the selected extension: down = on.
    bool SwitchDown() const;
    std::string
    SwitchCaption() const; // "Включено" / "Выключено", or "Выключить" with nothing selected
    // The user toggled the switch, which is now `down`.
    void SwitchToggled(bool down);
    bool ScriptDisabled(int scriptID) const;

    TPluginSettingsEvent onDownloadDirChange;

protected:
    // The view refreshes what it shows.
    virtual void Changed() {}

private:
    TSettingsRegistry& settings_;
    std::vector<TScriptInfo> scripts_;
    std::string downloadDir_;
    int selected_ = -1;
};

} // namespace zrv
