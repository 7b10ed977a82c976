// The user's bookmarks behind the fast-dial page, kept in memory and in bookmarks.jso.
#include "fastdial/bookmarks.h"

#include "core/atomic_file.h"
#include "core/json_path.h"

namespace zrv {

namespace {

// Lenient member read: numbers and booleans give their text, anything else
// that is not a string gives "".
std::string Member(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? std::string() : JsonAsString(*it);
}

} // namespace

TBMStorage::TBMStorage(const std::string& filen) : filename(filen) {
    load();
}

TBMStorage::~TBMStorage() {
    flush(); // nobody is left to tell about a failed write
    BMList.clear();
}

void TBMStorage::add(const TBookmark& bm) {
    BMList.push_back(bm);
    if (!onAddBM) return;
    try {
        onAddBM(this, bm);
    } catch (...) {
        // A listener's failure must not undo or break the change.
    }
}

void TBMStorage::Delete(int i) {
    if (i < 0 || i >= count()) return;
    BMList.erase(BMList.begin() + i);
    if (!onDelBM) return;
    try {
        onDelBM(this, i);
    } catch (...) {
    }
}

void TBMStorage::move(int ifrom, int ito) {
    if (ifrom < 0 || ifrom >= count() || ito < 0 || ito >= count()) return;
    TBookmark bm = std::move(BMList[ifrom]);
    BMList.erase(BMList.begin() + ifrom);
    BMList.insert(BMList.begin() + ito, std::move(bm));
}

void TBMStorage::modify(int i, const TBookmark& bm) {
    if (i < 0 || i >= count()) return;
    BMList[i] = bm;
}

int TBMStorage::findUrl(const std::string& url) const {
    for (size_t i = 0; i < BMList.size(); ++i)
        if (BMList[i].url == url) return static_cast<int>(i);
    return -1;
}

void TBMStorage::load() {
    BMList.clear();
    JsonFileResult r = ReadJsonFile(filename); // an unparsable file is set aside there
    if (r.status != JsonLoad::Ok) return;
    const Json& root = r.value;
    auto list = root.is_object() ? root.find("bookmarks") : root.end();
    if (!root.is_object() || list == root.end() || !list->is_array()) {
        // Not ours to overwrite blindly: keep it beside the fresh file.
        SetAsideFile(filename);
        return;
    }
    BMList.reserve(list->size());
    for (const Json& e : *list) {
        if (!e.is_object()) continue;
        BMList.push_back({Member(e, "title"), Member(e, "url"), Member(e, "favicon")});
    }
}

Json TBMStorage::ToJson() const {
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(BMList.size());
    for (const TBookmark& bm : BMList)
        list.push_back({{"title", bm.title}, {"url", bm.url}, {"favicon", bm.favicon}});
    return Json{{"bookmarks", std::move(list)}};
}

bool TBMStorage::flush() const {
    return WriteJsonFile(filename, ToJson());
}

std::string TBMStorage::getAJAX() const {
    return DumpJsonAscii(ToJson());
}

} // namespace zrv
