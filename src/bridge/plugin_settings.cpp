// The settings page's rules over the settings store and the extension descriptions.
#include "bridge/plugin_settings.h"

#include "core/json_file.h"
#include "core/json_path.h"
#include "core/user_dir.h"

namespace zrv {

namespace {

// Returns -1 when the key is missing or holds something other than a number. That is the same
// value TScriptInfo uses for "none", so a missing imageID or scriptID reads as unset.
int IntMember(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_number() ? JsonAsInt(*it) : -1;
}

std::string DisabledKey(int scriptID) {
    return "scriptsDisabled." + std::to_string(scriptID);
}

// A document that is not an array gives no entries. Each array element gives exactly one entry,
// even a non-object, so list indexes stay aligned with the array. For example, [{...}, 5] gives
// two entries, and the second has an empty name and description and -1 ids.
std::vector<TScriptInfo> FromJson(const Json& doc) {
    std::vector<TScriptInfo> out;
    if (!doc.is_array()) return out;
    for (const Json& e : doc) {
        TScriptInfo s;
        if (e.is_object()) {
            s.name = JsonStr(e, "name");
            s.description = JsonStr(e, "description");
            s.imageID = IntMember(e, "imageID");
            s.scriptID = IntMember(e, "scriptID");
        }
        out.push_back(std::move(s));
    }
    return out;
}

} // namespace

std::vector<TScriptInfo> ParseScriptInfo(const std::string& text) {
    const std::optional<Json> doc = ParseJsonLenient(text);
    // Text that ParseJsonLenient cannot turn into a document gives an empty list, as a non-array
    // does.
    return doc ? FromJson(*doc) : std::vector<TScriptInfo>{};
}

std::vector<TScriptInfo> LoadScriptInfo(const std::string& path) {
    // Program data: a broken file is left where it is.
    const JsonFileResult r = ReadJsonFile(path, false);
    // Any status other than Ok gives an empty list, so the extension page simply shows no rows.
    if (r.status != JsonLoad::Ok) return {};
    return FromJson(r.value);
}

TPluginSettingsModel::TPluginSettingsModel(TSettingsRegistry& settings,
                                           const std::string& scriptInfoFile)
    : settings_(settings), scripts_(LoadScriptInfo(scriptInfoFile)) {
    // Inside this constructor the virtual Changed resolves to this class's empty version, so a
    // derived view is not notified here. TFrameSettings calls Changed itself at the end of its own
    // constructor.
    configDownloadDir();
}

void TPluginSettingsModel::configDownloadDir() {
    downloadDir_ = settings_.getString("DownloadDir");
    // An empty setting means the default folder. ResetDownloadDir relies on this by storing "".
    if (downloadDir_.empty()) downloadDir_ = GetDownloadsDir();
    Changed();
}

void TPluginSettingsModel::ChooseDownloadDir(const std::string& folder) {
    settings_.setString("DownloadDir", folder);
    // The value is re-read after storing it, so that downloadDir_ holds the fallback when the
    // stored folder is "". Only then is the listener told.
    configDownloadDir();
    if (onDownloadDirChange) onDownloadDirChange(this);
}

void TPluginSettingsModel::ResetDownloadDir() {
    ChooseDownloadDir("");
}

bool TPluginSettingsModel::ClearTrash() const {
    // ClearTrash counts as on when unset, while ClearTabs counts as off. Only an exact 1 counts as
    // on, so a stored 2 reads as off.
    return settings_.getIntDef("ClearTrash", 1) == 1;
}
bool TPluginSettingsModel::ClearTabs() const {
    return settings_.getIntDef("ClearTabs", 0) == 1;
}
void TPluginSettingsModel::SetClearTrash(bool on) {
    settings_.setInt("ClearTrash", on ? 1 : 0);
}
void TPluginSettingsModel::SetClearTabs(bool on) {
    settings_.setInt("ClearTabs", on ? 1 : 0);
}

void TPluginSettingsModel::Select(int index) {
    // Any index outside the list becomes -1. With three scripts, Select(5) selects nothing. This
    // bound is what makes the later scripts_[selected_] lookups valid.
    selected_ = index >= 0 && index < static_cast<int>(scripts_.size()) ? index : -1;
    Changed();
}

bool TPluginSettingsModel::ScriptDisabled(int scriptID) const {
    // The stored flag is inverted: the key holds 1 for disabled, and an absent key means enabled.
    return settings_.getIntDef(DisabledKey(scriptID), 0) == 1;
}

bool TPluginSettingsModel::SwitchDown() const {
    if (selected_ < 0) return false;
    return !ScriptDisabled(scripts_[static_cast<size_t>(selected_)].scriptID);
}

std::string TPluginSettingsModel::SwitchCaption() const {
    if (selected_ < 0) return kExtSwitchOff;
    return SwitchDown() ? kExtOn : kExtOff;
}

void TPluginSettingsModel::SwitchToggled(bool down) {
    if (selected_ < 0) return;
    const int id = scripts_[static_cast<size_t>(selected_)].scriptID;
    // An element without a script number has no key to store the switch under.
    if (id >= 0) settings_.setInt(DisabledKey(id), down ? 0 : 1);
    Changed();
}

} // namespace zrv
