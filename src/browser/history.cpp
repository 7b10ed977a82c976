// The open tabs and the trash of closed tabs, remembered between runs in history.jso.
#include "browser/history.h"

#include "core/atomic_file.h"
#include "core/json_ascii.h"
#include "core/json_path.h"
#include "core/log.h"

namespace zrv {

namespace {

std::string Member(Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return std::string();
    // The parsed document is thrown away after loading: take its strings.
    if (it->is_string()) return std::move(it->get_ref<std::string&>());
    return JsonAsString(*it);
}

// Elements that are not objects carry nothing we could restore: they are skipped.
void ReadList(Json& root, const char* key, std::vector<THistoryItem>& out) {
    auto it = root.find(key);
    if (it == root.end() || !it->is_array()) return;
    out.reserve(it->size());
    for (Json& e : *it) {
        if (!e.is_object()) continue;
        out.push_back(
            {Member(e, "title"), Member(e, "url"), Member(e, "favicon"), JsonBool(e, "pinned")});
    }
}

// Written straight from the list: building a JSON document first and dumping
// it costs several times as much on a list of thousands.
void WriteList(std::string& out, const std::vector<THistoryItem>& list) {
    out += '[';
    for (size_t i = 0; i < list.size(); ++i) {
        const THistoryItem& h = list[i];
        out += i ? R"(,{"title":)" : R"({"title":)";
        AppendJsonString(out, h.title);
        out += R"(,"url":)";
        AppendJsonString(out, h.url);
        out += R"(,"favicon":)";
        AppendJsonString(out, h.favicon);
        out += h.pinned ? R"(,"pinned":true})" : R"(,"pinned":false})";
    }
    out += ']';
}

} // namespace

TZrvHistory::TZrvHistory(const std::string& filen, int trashlim)
    : filename(filen), TrashLimit(trashlim), saver_([this] { return WriteIfBehind(); }) {
    load();
}

TZrvHistory::~TZrvHistory() {
    saver_.flush(); // a failed write at exit has nobody to tell
    TabsList.clear();
    TrashList.clear();
    TrashModified();
}

void TZrvHistory::TrashModified() {
    if (!onTrashModify) return;
    try {
        onTrashModify(this);
    } catch (...) {
        // A listener's failure must not break the store.
        LogInfo(ELogDomain::Browser,
                std::string("a listener of the tab trash failed: ") + CurrentExceptionText());
    }
}

bool TZrvHistory::flush() const {
    return WriteFileAtomic(filename, Text());
}

bool TZrvHistory::WriteIfBehind() {
    // The tabs are rebuilt from the strip on every address and title change,
    // often ending where they started (a page loading shows "Загрузка..."
    // first, then its title again): equal text is not written again.
    std::string out = Text();
    if (out == onDisk_) return true;
    if (!WriteFileAtomic(filename, out)) {
        // The saver tries again every couple of seconds: one line per run of failures.
        if (!writeFailed_)
            LogInfo(ELogDomain::Browser,
                    "cannot write the saved tabs to " + filename + ", trying again later");
        writeFailed_ = true;
        return false;
    }
    writeFailed_ = false;
    onDisk_ = std::move(out);
    return true;
}

std::string TZrvHistory::Text() const {
    std::string out;
    out.reserve(32 + (TabsList.size() + TrashList.size()) * 112);
    out += R"({"tabs":)";
    WriteList(out, TabsList);
    out += R"(,"trash":)";
    WriteList(out, TrashList);
    out += '}';
    return out;
}

void TZrvHistory::load() {
    TabsList.clear();
    TrashList.clear();
    onDisk_.clear();
    JsonFileResult r = ReadJsonFile(filename); // an unparsable file is set aside there
    if (r.status == JsonLoad::Broken)
        LogInfo(ELogDomain::Browser, filename + " is unreadable: set aside, no tabs restored");
    if (r.status == JsonLoad::Ok) {
        if (r.value.is_object()) {
            ReadList(r.value, "tabs", TabsList);
            ReadList(r.value, "trash", TrashList);
            trimTrash();
            onDisk_ = Text();
        } else {
            // Valid JSON but not ours: keep it beside the file we write.
            LogInfo(ELogDomain::Browser, filename + " holds no saved tabs: set aside");
            SetAsideFile(filename);
        }
    }
    // Trimming an overlong trash is no reason to write; a file that is
    // missing or unusable is.
    if (!FileExists(filename)) saver_.markChanged();
    TrashModified();
}

void TZrvHistory::addTab(const THistoryItem& item) {
    TabsList.push_back(item);
    saver_.markChanged();
}

void TZrvHistory::setTabs(std::vector<THistoryItem> tabs) {
    if (tabs == TabsList) return;
    TabsList = std::move(tabs);
    saver_.markChanged();
}

void TZrvHistory::clearTabs() {
    if (TabsList.empty()) return;
    TabsList.clear();
    saver_.markChanged();
}

void TZrvHistory::moveToTrash(int i) {
    if (i < 0 || i >= countTab()) return;
    TrashList.push_back(std::move(TabsList[i]));
    TabsList.erase(TabsList.begin() + i);
    trimTrash();
    saver_.markChanged();
    TrashModified();
}

void TZrvHistory::moveFromTrash(int i) {
    if (i < 0 || i >= countTrash()) return;
    TabsList.push_back(std::move(TrashList[i]));
    TrashList.erase(TrashList.begin() + i);
    saver_.markChanged();
    TrashModified();
}

void TZrvHistory::clearTrash() {
    if (!TrashList.empty()) saver_.markChanged();
    TrashList.clear();
    TrashModified();
}

void TZrvHistory::trimTrash() {
    size_t limit = TrashLimit > 0 ? static_cast<size_t>(TrashLimit) : 0;
    if (TrashList.size() > limit)
        TrashList.erase(TrashList.begin(),
                        TrashList.begin() + static_cast<long>(TrashList.size() - limit));
}

} // namespace zrv
