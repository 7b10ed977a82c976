// Fast-dial bridge, browser side.
#include "fastdial/bm_storage_bp.h"

#include "bridge/message_names.h"

namespace zrv {

// The store's add and delete events are pushed to the page as kBmOnAdd and kBmOnDelete. Both
// lambdas capture this, so the destructor must clear them before the bridge goes away.
TBMStorageBP::TBMStorageBP(TBrowserView* _browser, TBMStorage* _storage, std::string pageOrigin)
    : browser(_browser), storage(_storage), pageOrigin_(std::move(pageOrigin)) {
    storage->onAddBM = [this](TBMStorage*, const TBookmark& bm) {
        // putMessage sets nocallback while it applies the page's own add or delete, so the page
        // gets no echo of its request.
        if (nocallback) return;
        TProcessMessage m(msg::kBmOnAdd);
        m.SetString(0, bm.url);
        m.SetString(1, bm.title);
        send(m);
    };
    storage->onDelBM = [this](TBMStorage*, int idx) {
        if (nocallback) return;
        TProcessMessage m(msg::kBmOnDelete);
        m.SetInt(0, idx);
        send(m);
    };
}

// Clearing the hooks stops the store from calling into a destroyed bridge, so the store must still
// be alive at this point.
TBMStorageBP::~TBMStorageBP() {
    storage->onAddBM = nullptr;
    storage->onDelBM = nullptr;
}

void TBMStorageBP::send(const TProcessMessage& m) {
    if (browser) browser->SendProcessMessage(m);
}

// Names without the "zrvbm_" prefix return false, so the caller can offer them to another handler.
// A "zrvbm_" message from an empty or foreign origin, or one that fails WithinPageLimits, returns
// true, so it is swallowed and no other handler acts on it.
bool TBMStorageBP::putMessage(const TProcessMessage& mess) {
    const std::string& n = mess.GetName();
    if (n.rfind(msg::kBookmarkPrefix, 0) != 0) return false;
    if (mess.GetOrigin().empty() || mess.GetOrigin() != pageOrigin_ || !WithinPageLimits(mess))
        return true;
    if (n == msg::kBmShowAll) {
        TProcessMessage m(msg::kBmOnJSONData);
        m.SetString(0, storage->getAJAX());
        send(m);
    } else if (n == msg::kBmAdd) {
        nocallback = true;
        // String 1 becomes the title and string 0 the url, because TBookmark's field order is
        // title, url, favicon. The favicon starts empty.
        storage->add(TBookmark{mess.GetString(1), mess.GetString(0), ""});
        nocallback = false;
    } else if (n == msg::kBmDelete) {
        nocallback = true;
        storage->Delete(mess.GetInt(0));
        nocallback = false;
    } else if (n == msg::kBmMove) {
        int from = mess.GetInt(0), to = mess.GetInt(1);
        if (from >= 0 && to >= 0 && from < storage->count() && to < storage->count())
            storage->move(from, to);
    } else if (n == msg::kBmModify) {
        int i = mess.GetInt(0);
        if (i >= 0 && i < storage->count())
            storage->modify(i, TBookmark{mess.GetString(2), mess.GetString(1), ""});
    } else if (n == msg::kBmGetBackground) {
        TProcessMessage m(msg::kBmSetBackground);
        m.SetString(0, background);
        send(m);
    } else if (n == msg::kBmOpenUrl) {
        if (onOpenUrl) onOpenUrl(this, mess.GetString(0));
    } else {
        return false;
    }
    return true;
}

// The colour is kept so that later kBmGetBackground requests return it, and it is also pushed to
// the page at once.
void TBMStorageBP::setBackground(const std::string& newbg) {
    background = newbg;
    TProcessMessage m(msg::kBmSetBackground);
    m.SetString(0, background);
    send(m);
}

// Invalid positions are ignored. The store's modify raises no event, so the page learns of the new
// icon only through the kBmOnFaviconUrl message sent here.
void TBMStorageBP::setFavicon(int idx, const std::string& faviconUrl) {
    if (idx < 0 || idx >= storage->count()) return;
    TBookmark bm = storage->getItem(idx);
    bm.favicon = faviconUrl;
    storage->modify(idx, bm);
    TProcessMessage m(msg::kBmOnFaviconUrl);
    m.SetInt(0, idx);
    m.SetString(1, faviconUrl);
    send(m);
}

} // namespace zrv
