// The user's bookmarks behind the fast-dial page, kept in memory and in bookmarks.jso.
#include "fastdial/bookmarks.h"

#include "core/atomic_file.h"
#include "core/json_ascii.h"
#include "core/json_path.h"
#include "core/log.h"

namespace zrv {

namespace {

// Lenient member read: numbers and booleans give their text, anything else
// that is not a string gives "".
std::string Member(Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return std::string();
    // The parsed document is thrown away after loading: take its strings.
    if (it->is_string()) return std::move(it->get_ref<std::string&>());
    return JsonAsString(*it);
}

} // namespace

TBMStorage::TBMStorage(const std::string& filen)
    : filename(filen), saver_([this] { return flush(); }) {
    load();
}

TBMStorage::~TBMStorage() {
    saver_.flush(); // nobody is left to tell about a failed write
    BMList.clear();
}

void TBMStorage::add(const TBookmark& bm) {
    BMList.push_back(bm);
    saver_.markChanged();
    if (!onAddBM) return;
    try {
        onAddBM(this, bm);
    } catch (...) {
        // A listener's failure must not undo or break the change.
        LogInfo(ELogDomain::Browser,
                std::string("Bookmark listener failed: ") + CurrentExceptionText());
    }
}

void TBMStorage::Delete(int i) {
    if (i < 0 || i >= count()) return;
    BMList.erase(BMList.begin() + i);
    saver_.markChanged();
    if (!onDelBM) return;
    try {
        onDelBM(this, i);
    } catch (...) {
        LogInfo(ELogDomain::Browser,
                std::string("Bookmark listener failed: ") + CurrentExceptionText());
    }
}

void TBMStorage::move(int ifrom, int ito) {
    if (ifrom < 0 || ifrom >= count() || ito < 0 || ito >= count()) return;
    TBookmark bm = std::move(BMList[ifrom]);
    BMList.erase(BMList.begin() + ifrom);
    BMList.insert(BMList.begin() + ito, std::move(bm));
    if (ifrom != ito) saver_.markChanged();
}

void TBMStorage::modify(int i, const TBookmark& bm) {
    if (i < 0 || i >= count() || BMList[i] == bm) return;
    BMList[i] = bm;
    saver_.markChanged();
}

int TBMStorage::findUrl(const std::string& url) const {
    for (size_t i = 0; i < BMList.size(); ++i)
        if (BMList[i].url == url) return static_cast<int>(i);
    return -1;
}

void TBMStorage::clear() {
    if (BMList.empty()) return;
    BMList.clear();
    saver_.markChanged();
}

void TBMStorage::load() {
    BMList.clear();
    JsonFileResult r = ReadJsonFile(filename); // an unparsable file is set aside there
    // No usable file on disk: the next write creates one.
    if (r.status != JsonLoad::Ok) saver_.markChanged();
    if (r.status != JsonLoad::Ok) return;
    Json& root = r.value;
    auto list = root.is_object() ? root.find("bookmarks") : root.end();
    if (!root.is_object() || list == root.end() || !list->is_array()) {
        // Not ours to overwrite blindly: keep it beside the fresh file.
        SetAsideFile(filename);
        saver_.markChanged();
        return;
    }
    BMList.reserve(list->size());
    for (Json& e : *list) {
        if (!e.is_object()) continue;
        BMList.push_back({Member(e, "title"), Member(e, "url"), Member(e, "favicon")});
    }
}

std::string TBMStorage::getAJAX() const {
    // Written straight from the list: building a JSON document first and
    // dumping it costs several times as much on a list of thousands.
    std::string out;
    out.reserve(64 + BMList.size() * 96);
    out += R"({"bookmarks":[)";
    for (size_t i = 0; i < BMList.size(); ++i) {
        const TBookmark& bm = BMList[i];
        out += i ? R"(,{"title":)" : R"({"title":)";
        AppendJsonString(out, bm.title);
        out += R"(,"url":)";
        AppendJsonString(out, bm.url);
        out += R"(,"favicon":)";
        AppendJsonString(out, bm.favicon);
        out += '}';
    }
    out += "]}";
    return out;
}

bool TBMStorage::flush() const {
    return WriteFileAtomic(filename, getAJAX());
}

} // namespace zrv
