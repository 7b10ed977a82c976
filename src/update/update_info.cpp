// The description of the latest version that the product site answers the update check with.
#include "update/update_info.h"

#include "core/atomic_file.h"
#include "core/json_file.h"
#include "core/json_path.h"
#include "update/updater_data.h"

namespace zrv {

namespace {

std::string Member(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? std::string() : JsonAsString(*it);
}

// Lone LF becomes CR LF; a CR LF already there is left alone rather than
// turned into CR CR LF.
std::string ToCrLf(const std::string& s) {
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
        out += s[i];
    }
    return out;
}

} // namespace

void TZrvUpdateInfo::Clear() {
    updateurl.clear();
    distriburl.clear();
    version = {0, 0, 0};
    description.clear();
    signature.clear();
}

bool TZrvUpdateInfo::LoadJSON(const std::string& json) {
    Clear();
    auto root = ParseJsonLenient(json);
    if (!root || !root->is_object()) return false;
    updateurl = Member(*root, "updateurl");
    distriburl = Member(*root, "distriburl");
    description = ToCrLf(Member(*root, "description"));
    signature = Member(*root, "signature");
    auto v = root->find("version");
    if (v != root->end()) version = VersionFromJson(*v);
    return true;
}

bool TZrvUpdateInfo::LoadJSONFile(const std::string& filename) {
    auto text = ReadWholeFile(filename);
    if (!text) {
        Clear();
        return false;
    }
    return LoadJSON(*text);
}

} // namespace zrv
