// The tab icon list: fixed icons first, then one shared image per page favicon.
#include "fastdial/favicon_list.h"

#include <cstring>

#include "core/atomic_file.h"
#include "fastdial/favicon_storage.h"

namespace zrv {

// Returns null when the file cannot be read, the icon cannot be decoded, or scaling fails. Rows
// are copied one at a time because the pixbuf's rowstride can exceed 16 * 4 bytes. The RGBA bytes
// go over unchanged.
TPixbufPtr LoadTabIcon(const std::string& file) {
    auto bytes = ReadWholeFile(file);
    TImage32 img;
    if (!bytes || !DecodeIco(*bytes, img)) return nullptr;
    const int size = TFaviconList::kIconSize;
    if (img.width != size || img.height != size) {
        TImage32 scaled;
        if (!ScaleLanczos(img, size, size, scaled)) return nullptr;
        img = std::move(scaled);
    }
    TPixbufPtr pb(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
    if (!pb) return nullptr;
    guchar* dst = gdk_pixbuf_get_pixels(pb.get());
    const int stride = gdk_pixbuf_get_rowstride(pb.get());
    for (int y = 0; y < size; ++y)
        std::memcpy(dst + y * stride, img.pixel(0, y), size * 4);
    return pb;
}

// The push order fixes the indices: page icon 0, new-tab icon 1, loading frames 2 to 9. A failed
// load still pushes a null entry, so later indices do not shift.
TFaviconList::TFaviconList(const std::string& iconDir) {
    imgList.push_back(LoadTabIcon(iconDir + "/page.ico"));
    imgList.push_back(LoadTabIcon(iconDir + "/newtab.ico"));
    for (int n = 0; n < kLoadFrames; ++n)
        imgList.push_back(LoadTabIcon(iconDir + "/load" + std::to_string(n) + ".ico"));
}

TFaviconList::~TFaviconList() {
    icoDataList.clear();
    imgList.clear();
}

// The lookup is linear over the favicons. An unreadable file returns kPageIcon and keeps no entry,
// so the next call for that path tries to load it again, and freeIcon on that path does nothing.
int TFaviconList::getIcon(const std::string& path) {
    for (auto& e : icoDataList) {
        if (e->path == path) {
            ++e->refcou;
            return e->index;
        }
    }
    TPixbufPtr pb = LoadTabIcon(FaviconDir + "/" + path);
    if (!pb) return kPageIcon;
    imgList.push_back(std::move(pb));
    auto e = std::make_unique<TIcoData>();
    e->path = path;
    // The new image is always the last one. Because the constructor pushes exactly 10 fixed
    // entries, favicon k sits at index kFirstFavicon + k, which Entry relies on.
    e->index = static_cast<int>(imgList.size()) - 1;
    e->refcou = 1;
    icoDataList.push_back(std::move(e));
    return icoDataList.back()->index;
}

int TFaviconList::FindIcon(const std::string& path) const {
    for (const auto& e : icoDataList)
        if (e->path == path) return e->index;
    return kPageIcon;
}

// Index 12 maps to icoDataList[2]. Indices below 10, or past the end of the list, give null.
TIcoData* TFaviconList::Entry(int idx) const {
    if (idx < kFirstFavicon) return nullptr;
    const size_t k = static_cast<size_t>(idx - kFirstFavicon);
    return k < icoDataList.size() ? icoDataList[k].get() : nullptr;
}

// A count that reaches zero keeps the image and its index. A later getIcon for the same path
// revives the entry.
void TFaviconList::freeIconIdx(int idx) {
    TIcoData* e = Entry(idx);
    // A count never goes below zero, even when a caller releases twice.
    if (e && e->refcou > 0) --e->refcou;
}

void TFaviconList::freeIcon(const std::string& filename) {
    const int idx = FindIcon(filename);
    if (idx != kPageIcon) freeIconIdx(idx);
}

int TFaviconList::getRefCou(int idx) const {
    const TIcoData* e = Entry(idx);
    return e ? e->refcou : 0;
}

// Returns null for an out-of-range index and also for a fixed icon that failed to load.
GdkPixbuf* TFaviconList::image(int idx) const {
    if (idx < 0 || idx >= imageCount()) return nullptr;
    return imgList[static_cast<size_t>(idx)].get();
}

} // namespace zrv
