// The new-tab page: the fast-dial page in a view of its own, wired to the bookmark store.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge/engine.h"

namespace zrv {

class TBMStorage;
class TBMStorageBP;

// The fast-dial page of the program, relative to the current folder.
inline constexpr const char* kFastDialPage = "./data/fastdial/fastdial.html";

// The address the view loads for a page file (file:, absolute); the engine
// is told it too, as the one page that gets the bookmark functions.
std::string FastDialPageUrl(const std::string& pageFile = kFastDialPage);

class TFrameNew {
public:
    // `pageFile` is the fast-dial page, relative to the current folder.
    explicit TFrameNew(TEngine& engine, std::string pageFile = kFastDialPage);
    // The bridge goes first, then the view.
    ~TFrameNew();
    TFrameNew(const TFrameNew&) = delete;
    TFrameNew& operator=(const TFrameNew&) = delete;

    void Initialize(TBMStorage* bmstor);
    void setBackground(const std::string& color);
    // Every bookmark of exactly `url` learns its icon address.
    void storeFavicon(const std::string& url, const std::string& faviconUrl);

    TBrowserView* view() const { return Chrom.get(); }
    TBMStorageBP* bridge() const { return bmstorageBP.get(); }
    const std::string& pageUrl() const { return pageUrl_; }

    std::function<void(TFrameNew*, const std::string& url)> onOpenUrl;

private:
    TEngine& engine_;
    std::string pageFile_;
    std::string pageUrl_;
    TBMStorage* bmstorage = nullptr;
    std::unique_ptr<TBrowserView> Chrom;
    std::unique_ptr<TBMStorageBP> bmstorageBP;
};

} // namespace zrv
