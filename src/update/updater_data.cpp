// updater.jso: the record of a prepared update, for the updater program and the next start.
#include "update/updater_data.h"

#include <cstdint>
#include <limits>

#include "core/json_path.h"

namespace zrv {

// Stored as a three-number array: 2.1.0 becomes [2,1,0].
Json VersionToJson(const TZrvVersion& v) {
    return Json::array({v[0], v[1], v[2]});
}

TZrvVersion VersionFromJson(const Json& j) {
    // Anything but three integers each fitting int32 gives 0.0.0, which never counts as newer.
    if (!j.is_array() || j.size() != 3) return {0, 0, 0};
    TZrvVersion v{};
    for (size_t i = 0; i < 3; ++i) {
        const Json& e = j[i];
        if (!e.is_number_integer()) return {0, 0, 0};
        // Unsigned values are checked apart from signed ones, so 3000000000 is rejected before any
        // narrowing.
        if (e.is_number_unsigned()) {
            if (e.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
                return {0, 0, 0};
        } else {
            int64_t n = e.get<int64_t>();
            if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
                return {0, 0, 0};
        }
        // The range checks above guarantee the int64 value fits, so the cast is exact.
        v[i] = static_cast<int32_t>(e.get<int64_t>());
    }
    return v;
}

void TZrvUpdaterData::Clear() {
    curVersion = {0, 0, 0};
    updVersion = {0, 0, 0};
    programPath.clear();
}

bool TZrvUpdaterData::SaveData(const std::string& path) const {
    Json root = {{"curVersion", VersionToJson(curVersion)},
                 {"updVersion", VersionToJson(updVersion)},
                 {"programPath", programPath}};
    return WriteJsonFile(path, root);
}

bool TZrvUpdaterData::LoadData(const std::string& path) {
    Clear();
    // Not the user's data: a broken record is simply ignored, not set aside.
    JsonFileResult r = ReadJsonFile(path, false);
    // Keys that are missing keep their cleared values, and the record still loads as true.
    if (r.status != JsonLoad::Ok || !r.value.is_object()) return false;
    const Json& root = r.value;
    if (auto it = root.find("curVersion"); it != root.end()) curVersion = VersionFromJson(*it);
    if (auto it = root.find("updVersion"); it != root.end()) updVersion = VersionFromJson(*it);
    if (auto it = root.find("programPath"); it != root.end()) programPath = JsonAsString(*it);
    return true;
}

} // namespace zrv
