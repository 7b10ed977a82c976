// Render side of MP3 information.
#include "bridge/web_mp3_info_rp.h"

#include "bridge/message_names.h"

namespace zrv {

// The context is held weakly, so a module that outlives its page finds it gone and does nothing.
std::shared_ptr<TWebMP3InfoRP> TWebMP3InfoRP::registerFunction(const TRenderBrowserRef& browser,
                                                               const TJSContextRef& V8Context) {
    auto self = std::make_shared<TWebMP3InfoRP>();
    self->CurBrowser = browser;
    self->CurContext = V8Context;
    RegisterPageFunction(V8Context, msg::kWebMp3Info, self);
    return self;
}

// Always reports the call as handled; the page learns the outcome from retval, which is false for
// wrong arguments or an address longer than kMaxPageStringBytes.
bool TWebMP3InfoRP::Execute(const std::string&, const TJSValueRef& object,
                            const TJSValueList& arguments, TJSValueRef& retval, std::string&) {
    auto ctx = CurContext.lock();
    if (!ctx) return true;
    bool ok = arguments.size() == 2 && arguments[0] && arguments[0]->IsString() && arguments[1] &&
              arguments[1]->IsFunction();
    std::string url = ok ? arguments[0]->GetStringValue() : std::string();
    if (ok && url.size() > kMaxPageStringBytes) ok = false;
    if (ok) {
        // Only one call is pending at a time: a new call replaces the stored receiver and
        // callback. Without a receiver the callback runs with the global object as this.
        CurObject = object ? object : ctx->GetGlobal();
        CurURL = url;
        CurCallback = arguments[1];
        TProcessMessage mess(msg::kMp3Request);
        mess.SetString(0, url);
        if (auto frame = ctx->GetFrame()) frame->SendProcessMessage(mess);
    }
    retval = ctx->NewBool(ok);
    return true;
}

bool TWebMP3InfoRP::putMessage(const TProcessMessage& mess) {
    if (mess.GetName() == msg::kMp3Error) {
        // An error calls back with a single 0; a finished fetch calls back with the file length
        // and the tag length, e.g. (4000000, 2048).
        callBack({0});
        return true;
    }
    if (mess.GetName() == msg::kMp3Done) {
        callBack({mess.GetInt(0), mess.GetInt(1)});
        return true;
    }
    return false;
}

void TWebMP3InfoRP::release() {
    CurCallback.reset();
    CurObject.reset();
}

void TWebMP3InfoRP::callBack(const std::vector<int32_t>& values) {
    // With no pending callback the answer is dropped. The callback is cleared before the context
    // is checked, so a context that is gone or cannot be entered drops it unrun.
    if (!CurCallback) return;
    // Cleared before the call: the callback may well ask again.
    TJSValueRef callback = std::move(CurCallback);
    TJSValueRef object = std::move(CurObject);
    CurCallback.reset();
    auto ctx = CurContext.lock();
    if (!ctx || !ctx->Enter()) return;
    TJSValueList args;
    for (int32_t v : values)
        args.push_back(ctx->NewInt(v));
    callback->ExecuteFunctionWithContext(ctx, object, args);
    ctx->Exit();
}

} // namespace zrv
