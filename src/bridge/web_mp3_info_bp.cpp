// MP3 information, browser side.
#include "bridge/web_mp3_info_bp.h"

#include "bridge/message_names.h"
#include "bridge/page_origin.h"

namespace zrv {

TWebMP3InfoBP::TWebMP3InfoBP(TVKSite vk)
    : MP3Info(std::make_unique<TWebMP3Info>()), vk_(std::move(vk)) {
    // Each answer clears CurBrowser before sending, so only the first answer for a request reaches
    // the tab and a later one finds nothing to send to. The file length is cast to int32, so a
    // missing length (0xFFFFFFFF) reaches the page as -1.
    MP3Info->onDone = [this](TWebMP3Info* f) {
        if (!CurBrowser) return;
        TBrowserView* b = CurBrowser;
        CurBrowser = nullptr;
        TProcessMessage m(msg::kMp3Done);
        m.SetInt(0, static_cast<int32_t>(f->FileLength));
        m.SetInt(1, static_cast<int32_t>(f->TagLength));
        b->SendProcessMessage(m);
    };
    MP3Info->onError = [this](TWebMP3Info*) {
        if (!CurBrowser) return;
        TBrowserView* b = CurBrowser;
        CurBrowser = nullptr;
        b->SendProcessMessage(TProcessMessage(msg::kMp3Error));
    };
}

TWebMP3InfoBP::~TWebMP3InfoBP() {
    // Cleared before the fetcher is dropped, so an answer raised while it shuts down sends
    // nothing.
    CurBrowser = nullptr;
    MP3Info.reset();
}

bool TWebMP3InfoBP::putMessage(TBrowserView* Browser, const TProcessMessage& mess) {
    if (mess.GetName() != msg::kMp3Request) return false;
    const char* refusal = NativeRefusal(mess, Browser ? Browser->GetURL() : std::string(), vk_);
    if (!refusal && (mess.GetSize() != 1 || mess.GetType(0) != TMsgType::String))
        refusal = "not one address";
    if (refusal) {
        LogRefusedPageMessage(mess, refusal);
        return true;
    }
    // Stopping while CurBrowser still names the earlier request lets that request answer first;
    // only then is the new one recorded.
    if (CurBrowser) MP3Info->Stop();
    CurBrowser = Browser;
    CurURL = mess.GetString(0);
    MP3Info->Start(CurURL);
    return true;
}

} // namespace zrv
