// The browser side of MP3 information for one tab: answers "mp3_Request" with
// "mp3_Done" or "mp3_Error".
#pragma once

#include <memory>
#include <string>

#include "bridge/engine.h"
#include "bridge/page_origin.h"
#include "bridge/web_mp3_info.h"

namespace zrv {

class TWebMP3InfoBP {
public:
    // Requests are taken only from the VK site (see MayDriveNative): any
    // other page could otherwise make the program probe addresses on the
    // user's own network.
    explicit TWebMP3InfoBP(TVKSite vk);
    ~TWebMP3InfoBP();

    // False for any name but "mp3_Request". A request with exactly one
    // string argument from the VK site stops a running one (which answers
    // first) and starts the fetch.
    bool putMessage(TBrowserView* Browser, const TProcessMessage& mess);

    std::unique_ptr<TWebMP3Info> MP3Info;
    std::string CurURL;
    TBrowserView* CurBrowser = nullptr;

private:
    TVKSite vk_;
};

} // namespace zrv
