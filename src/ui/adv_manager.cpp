// Banner choice and the lazy loading of banner pictures.
#include "ui/adv_manager.h"

#include <glib.h>

#include <exception>

#include "core/json_path.h"
#include "core/log.h"

namespace zrv {

namespace {

// A banner name must stay a file name inside the banner folder.
bool IsPlainName(const std::string& name) {
    // Rejects empty names, "." and "..", and any name holding a slash, a backslash or a NUL. The
    // set is built with an explicit length of three, so the NUL is one of its characters rather
    // than the end of the text.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

} // namespace

TAdvManager::TAdvManager() : rng_(std::random_device{}()) {}

TAdvManager::~TAdvManager() {
    clear();
}

void TAdvManager::clear() {
    // Both indices go back to -1, so getCurrentUrl returns "" and the next chosen banner may be
    // any entry; emptying AdvList drops every cached picture handed out before.
    cur_idx = -1;
    next_idx = -1;
    AdvList.clear();
    Data.reset();
}

void TAdvManager::LoadFromFile(const std::string& filename) {
    clear();
    gchar* contents = nullptr;
    gsize length = 0;
    // On a read failure the manager stays cleared, so count() is 0 and nextImage does nothing.
    if (!g_file_get_contents(filename.c_str(), &contents, &length, nullptr)) return;
    std::string text(contents, length);
    g_free(contents);
    // Pictures are looked up beside the list file; for a bare file name glib gives "." as the
    // folder.
    gchar* dir = g_path_get_dirname(filename.c_str());
    loadText(text, dir);
    g_free(dir);
}

void TAdvManager::loadText(const std::string& text, const std::string& pictureDir) {
    clear();
    auto parsed = ParseJsonLenient(text);
    // Text that does not parse, or parses to something other than an array, leaves Data empty and
    // count() at 0.
    if (!parsed || !parsed->is_array()) return;
    Data = std::move(*parsed);
    pictureDir_ = pictureDir;
    // One empty picture slot per entry; showBanner fills a slot the first time its banner is
    // shown.
    AdvList.resize(Data->size());
    chooseNext();
}

int TAdvManager::count() const {
    return loadedData() ? static_cast<int>(Data->size()) : 0;
}

bool TAdvManager::loadedData() const {
    return Data && Data->is_array();
}

void TAdvManager::chooseNext() {
    const int n = count();
    if (n <= 0) {
        next_idx = -1;
    } else if (n == 1) {
        next_idx = 0;
    } else {
        // One of the other n - 1 banners: skip over the one on show.
        int r = std::uniform_int_distribution<int>(0, n - 2)(rng_);
        // With n = 4 and cur_idx = 2, r is drawn from 0..2 and maps 0→0, 1→1, 2→3, so index 2
        // never comes twice in a row.
        next_idx = (cur_idx >= 0 && r >= cur_idx) ? r + 1 : r;
    }
}

void TAdvManager::nextImage() {
    if (!loadedData()) return;
    // next_idx was chosen against the previous banner; chooseNext then picks against the new one.
    cur_idx = next_idx;
    chooseNext();
    if (cur_idx >= 0) showBanner(cur_idx);
}

void TAdvManager::showBanner(int32_t i) {
    TPixbufPtr& slot = AdvList[static_cast<size_t>(i)];
    if (!slot) {
        // A bad name, a missing file or undecodable bytes leave the slot empty and raise no event,
        // so a later show of this banner tries again.
        std::string name = JsonStr((*Data)[static_cast<size_t>(i)], "name");
        if (!IsPlainName(name)) return;
        std::string path = pictureDir_ + "/" + name + ".jpg";
        gchar* contents = nullptr;
        gsize length = 0;
        if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return;
        std::string bytes(contents, length);
        g_free(contents);
        slot = DecodeImage(bytes);
        if (!slot) return;
    }
    if (!onImageReady) return;
    try {
        // The handler gets a raw pointer; the slot keeps ownership of the picture.
        onImageReady(this, slot.get());
    } catch (...) {
        // A failing handler must not stop the panel from working.
        LogInfo(ELogDomain::App, std::string("Banner handler failed: ") + CurrentExceptionText());
    }
}

std::string TAdvManager::getCurrentUrl() const {
    if (!loadedData() || cur_idx < 0) return "";
    return JsonStr((*Data)[static_cast<size_t>(cur_idx)], "url");
}

} // namespace zrv
