// The settings store.
#include "core/settings.h"

#include <memory>

#include "core/json_path.h"
#include "core/user_dir.h"

namespace zrv {

TSettingsRegistry::TSettingsRegistry(std::string conffile)
    : configFile_(std::move(conffile)), saver_([this] { return Flush(); }) {
    auto r = ReadJsonFile(configFile_);
    if (r.status == JsonLoad::Ok && r.value.is_object()) {
        ajax_ = std::move(r.value);
    } else {
        if (r.status == JsonLoad::Ok) SetAsideFile(configFile_); // JSON, but not an object
        ajax_ = Json::object();
        // No usable file on disk: the next write creates one.
        saver_.markChanged();
    }
}

TSettingsRegistry::~TSettingsRegistry() {
    saver_.flush();
}

std::string TSettingsRegistry::getString(const std::string& path) const {
    const Json* v = JsonFind(ajax_, path);
    return v ? JsonAsString(*v) : "";
}

void TSettingsRegistry::setString(const std::string& path, const std::string& val) {
    Set(path, Json(val));
}

void TSettingsRegistry::Set(const std::string& path, Json val) {
    // Window sizes and panel widths are set over and over with the same
    // values: only a real change costs a write.
    const Json* old = JsonFind(ajax_, path);
    if (old && *old == val) return;
    JsonSet(ajax_, path, std::move(val));
    saver_.markChanged();
}

int32_t TSettingsRegistry::getInt(const std::string& path) const {
    const Json* v = JsonFind(ajax_, path);
    return v ? JsonAsInt(*v) : 0;
}

int32_t TSettingsRegistry::getIntDef(const std::string& path, int32_t def) const {
    const Json* v = JsonFind(ajax_, path);
    return v ? JsonAsInt(*v) : def;
}

void TSettingsRegistry::setInt(const std::string& path, int32_t val) {
    Set(path, Json(val));
}

bool TSettingsRegistry::Flush() {
    return WriteJsonFile(configFile_, ajax_);
}

namespace {
std::unique_ptr<TSettingsRegistry>& Slot() {
    static std::unique_ptr<TSettingsRegistry> store;
    return store;
}
} // namespace

TSettingsRegistry& GetSettings() {
    auto& s = Slot();
    if (!s) s = std::make_unique<TSettingsRegistry>(GetUserDir() + "/settings.jso");
    return *s;
}

void FreeSettings() {
    Slot().reset();
}

} // namespace zrv
