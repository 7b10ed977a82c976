// Site permissions and the questions that set them.
#include "browser/permission_store.h"

#include "core/json_file.h"
#include "core/log.h"

namespace zrv {

namespace {

// Gives each kind the key it is stored under, both in answers_ and in the file; renaming one of
// these strings makes answers saved under the old name read as Ask again.
const char* KindName(TPermissionKind kind) {
    switch (kind) {
    case TPermissionKind::Notifications:
        return "notifications";
    case TPermissionKind::Geolocation:
        return "geolocation";
    case TPermissionKind::Camera:
        return "camera";
    case TPermissionKind::Microphone:
        return "microphone";
    case TPermissionKind::CameraAndMicrophone:
        return "camera+microphone";
    }
    return "";
}

// The site as the user knows it: its host ("vk.com"), or the origin as it
// stands when it has none.
std::string SiteName(const std::string& origin) {
    // The host is used only when the engine's URL parser accepts the origin and finds one;
    // otherwise the question shows the origin text unchanged.
    TUrlParts p;
    if (ParseEngineUrl(origin, p) && !p.host.empty()) return p.host;
    return origin;
}

} // namespace

// An empty path keeps the store in memory only, so nothing is read here and Save writes nothing.
TPermissionStore::TPermissionStore(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    // A Broken file is logged; any status other than Ok, or a root that is not an object, leaves
    // answers_ empty, so every site starts at Ask.
    JsonFileResult r = ReadJsonFile(path_);
    if (r.status == JsonLoad::Broken)
        LogInfo(ELogDomain::Browser,
                path_ + " is unreadable: set aside, every site is asked again");
    if (r.status != JsonLoad::Ok || !r.value.is_object()) return;
    // Bad entries are skipped one at a time: a site whose value is not an object, or an answer
    // that is not a boolean, is dropped without discarding the rest.
    for (const auto& [origin, kinds] : r.value.items()) {
        if (!kinds.is_object()) continue;
        for (const auto& [kind, allowed] : kinds.items())
            if (allowed.is_boolean()) answers_[origin][kind] = allowed.get<bool>();
    }
}

TPermissionStore::TAnswer TPermissionStore::Get(const std::string& origin,
                                                TPermissionKind kind) const {
    // A page without an origin of its own (blank, data:) never gets anything.
    if (origin.empty()) return TAnswer::Deny;
    // No entry for the site, or none for this kind, means the user was never asked, so the answer
    // is Ask rather than Deny.
    auto site = answers_.find(origin);
    if (site == answers_.end()) return TAnswer::Ask;
    auto it = site->second.find(KindName(kind));
    if (it == site->second.end()) return TAnswer::Ask;
    return it->second ? TAnswer::Allow : TAnswer::Deny;
}

void TPermissionStore::Set(const std::string& origin, TPermissionKind kind, bool allow) {
    // Get already denies an empty origin, so no answer is stored for it.
    if (origin.empty()) return;
    // A later answer overwrites the earlier one. Each Set rewrites the whole file.
    answers_[origin][KindName(kind)] = allow;
    Save();
}

// Origins with no stored notifications answer appear in neither list, so the engine still asks for
// them.
std::vector<std::string> TPermissionStore::NotificationOrigins(bool allowed) const {
    std::vector<std::string> out;
    for (const auto& [origin, kinds] : answers_) {
        auto it = kinds.find(KindName(TPermissionKind::Notifications));
        if (it != kinds.end() && it->second == allowed) out.push_back(origin);
    }
    return out;
}

// The document is rebuilt from answers_ alone, so the file holds exactly what is in memory. A
// failed write is only logged, and the answers stay in effect until exit.
void TPermissionStore::Save() const {
    if (path_.empty()) return;
    Json doc = Json::object();
    for (const auto& [origin, kinds] : answers_)
        for (const auto& [kind, allowed] : kinds)
            doc[origin][kind] = allowed;
    if (!WriteJsonFile(path_, doc))
        LogInfo(ELogDomain::Browser, "cannot write the sites' permissions to " + path_);
}

// Static, so it can be called without a store; the site is shown by host through SiteName.
std::string TPermissionStore::Question(const std::string& origin, TPermissionKind kind) {
    const std::string site = SiteName(origin);
    switch (kind) {
    case TPermissionKind::Notifications:
        return "Разрешить уведомления от " + site + "?";
    case TPermissionKind::Geolocation:
        return "Разрешить сайту " + site + " узнать, где вы находитесь?";
    case TPermissionKind::Camera:
        return "Разрешить сайту " + site + " пользоваться камерой?";
    case TPermissionKind::Microphone:
        return "Разрешить сайту " + site + " пользоваться микрофоном?";
    case TPermissionKind::CameraAndMicrophone:
        return "Разрешить сайту " + site + " пользоваться камерой и микрофоном?";
    }
    return "";
}

} // namespace zrv
