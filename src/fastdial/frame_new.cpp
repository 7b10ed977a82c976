// The new-tab page: the fast-dial page in a view of its own, wired to the bookmark store.
#include "fastdial/frame_new.h"

#include <glib.h>

#include "fastdial/bm_storage_bp.h"
#include "fastdial/bookmarks.h"

namespace zrv {

// Turns the page path into an absolute path against the current folder, then into a file: URI; if
// the URI conversion fails, the result is "". Both glib strings are released with g_free.
std::string FastDialPageUrl(const std::string& pageFile) {
    gchar* abs = g_canonicalize_filename(pageFile.c_str(), nullptr);
    gchar* uri = g_filename_to_uri(abs, nullptr, nullptr);
    std::string url = uri ? uri : "";
    g_free(uri);
    g_free(abs);
    return url;
}

TFrameNew::TFrameNew(TEngine& engine, std::string pageFile)
    : engine_(engine), pageFile_(std::move(pageFile)) {}

// The bridge was given the view's raw pointer in Initialize, so it must be destroyed while that
// view still exists.
TFrameNew::~TFrameNew() {
    bmstorageBP.reset();
    Chrom.reset();
}

// Must be called once before the other members do anything. The message handler is installed
// before the bridge exists, hence its null check. The bridge is created before LoadURL so that
// messages from the page reach it.
void TFrameNew::Initialize(TBMStorage* bmstor) {
    bmstorage = bmstor;
    Chrom = engine_.CreateView();
    Chrom->SetDefaultEncoding("utf-8");
    // The page is ours; the engine's menu would only offer navigation away from it.
    Chrom->onContextMenu = [](TBrowserView*, const TContextMenuParams&) { return true; };
    Chrom->onProcessMessage = [this](TBrowserView*, const TProcessMessage& m) {
        if (bmstorageBP) bmstorageBP->putMessage(m);
        return true;
    };
    pageUrl_ = FastDialPageUrl(pageFile_);
    bmstorageBP = std::make_unique<TBMStorageBP>(Chrom.get(), bmstorage, OriginOfUrl(pageUrl_));
    bmstorageBP->onOpenUrl = [this](TBMStorageBP*, const std::string& url) {
        if (onOpenUrl) onOpenUrl(this, url);
    };
    Chrom->LoadURL(pageUrl_);
}

void TFrameNew::setBackground(const std::string& color) {
    if (bmstorageBP) bmstorageBP->setBackground(color);
}

// Does nothing before Initialize. Every bookmark whose url matches exactly gets the icon, not only
// the first.
void TFrameNew::storeFavicon(const std::string& url, const std::string& faviconUrl) {
    if (!bmstorage || !bmstorageBP) return;
    for (int i = 0; i < bmstorage->count(); ++i)
        if (bmstorage->getItem(i).url == url) bmstorageBP->setFavicon(i, faviconUrl);
}

} // namespace zrv
