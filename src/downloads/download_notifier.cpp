// Grouping the download notices: an album waits for its last file, downloads that finish within a
// moment of each other share one notice.
#include "downloads/download_notifier.h"

#include <algorithm>

#include "core/desktop.h"
#include "downloads/download_element.h"

namespace zrv {

namespace {

std::string BaseNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
} // namespace

TDownloadNotifier::TDownloadNotifier() {
    together_.onTimer = [this](TZrvTimer* t) {
        t->setEnabled(false);
        FlushTogether();
    };
}

TDownloadNotifier::~TDownloadNotifier() {
    together_.setEnabled(false);
}

void TDownloadNotifier::AddAlbum(const std::string& name, const std::string& folder,
                                 const std::vector<const TDownload_Element*>& files) {
    if (files.empty()) return;
    albums_.push_back({name, folder, files, 0, 0});
    // Files that finished while the album was being added (a track without an address fails at
    // once) were taken for downloads of their own: they count for the album instead.
    for (const TDownload_Element* e : files) {
        auto single = std::find_if(together_list_.begin(), together_list_.end(),
                                   [e](const TDone& d) { return d.element == e; });
        if (single == together_list_.end()) continue;
        together_list_.erase(single);
        CountInAlbum(e, true, e->state() == desCompleted);
    }
}

bool TDownloadNotifier::CountInAlbum(const TDownload_Element* element, bool counted, bool ok) {
    for (auto a = albums_.begin(); a != albums_.end(); ++a) {
        auto it = std::find(a->waiting.begin(), a->waiting.end(), element);
        if (it == a->waiting.end()) continue;
        a->waiting.erase(it);
        if (counted) ++(ok ? a->done : a->failed);
        if (!a->waiting.empty()) return true;
        const int total = a->done + a->failed;
        if (total > 0) {
            std::string body = a->name + "\n";
            if (a->failed == 0)
                body += "Файлов: " + std::to_string(total);
            else
                body += "Загружено " + std::to_string(a->done) + " из " + std::to_string(total) +
                        " файлов";
            GetDesktop().Notify(a->done > 0 ? "Альбом загружен" : "Альбом не загружен", body,
                                a->folder);
        }
        albums_.erase(a);
        return true;
    }
    return false;
}

void TDownloadNotifier::Finished(const TDownload_Element* element) {
    if (std::find(reported_.begin(), reported_.end(), element) != reported_.end()) return;
    reported_.push_back(element);
    const bool ok = element->state() == desCompleted;
    if (CountInAlbum(element, true, ok)) return;
    together_list_.push_back({element, element->filepath, ok});
    // The window opens with the first download and does not move, so a steady stream of
    // finishing files still gets its notice within a moment.
    if (!together_.enabled()) together_.setEnabled(true);
}

void TDownloadNotifier::Removed(const TDownload_Element* element) {
    reported_.erase(std::remove(reported_.begin(), reported_.end(), element), reported_.end());
    CountInAlbum(element, false, false);
}

void TDownloadNotifier::FlushTogether() {
    std::vector<TDone> list;
    list.swap(together_list_);
    if (list.empty()) return;
    if (list.size() == 1) {
        const TDone& d = list.front();
        GetDesktop().Notify(d.ok ? "Загрузка завершена" : "Загрузка не удалась", BaseNameOf(d.path),
                            d.ok ? d.path : "");
        return;
    }
    int ok = 0;
    std::string folder;
    for (const TDone& d : list)
        if (d.ok && ok++ == 0) folder = FolderOf(d.path);
    const int failed = int(list.size()) - ok;
    if (ok == 0) {
        GetDesktop().Notify("Загрузки не удались", "Не удалось: " + std::to_string(failed), "");
        return;
    }
    std::string body = "Загружено файлов: " + std::to_string(ok);
    if (failed > 0) body += ", не удалось: " + std::to_string(failed);
    GetDesktop().Notify("Загрузки завершены", body, folder);
}

} // namespace zrv
