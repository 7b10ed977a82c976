// The render side of MP3 information: the page function "ZRV_WebMp3Info" and
// the pending callback it answers.
#pragma once

#include <memory>

#include "bridge/player_control.h"

namespace zrv {

class TWebMP3InfoRP : public TJSHandler, public TZrvPageModule {
public:
    // Makes the module and puts "ZRV_WebMp3Info" into the context's global object.
    static std::shared_ptr<TWebMP3InfoRP> registerFunction(const TRenderBrowserRef& browser,
                                                           const TJSContextRef& V8Context);

    // ("ZRV_WebMp3Info", url, callback): true and "mp3_Request" sent when the
    // arguments are exactly a string and a function, else false.
    bool Execute(const std::string& name, const TJSValueRef& object, const TJSValueList& arguments,
                 TJSValueRef& retval, std::string& exception) override;
    // "mp3_Done" (length, tag length) and "mp3_Error" call back; others: false.
    bool putMessage(const TProcessMessage& mess) override;
    // Drops the pending callback (the page context is going away).
    void release();

    std::string CurURL;

private:
    TJSValueRef FunctionVal, CurObject, CurCallback;
    std::weak_ptr<TJSContext> CurContext;
    TRenderBrowserRef CurBrowser;

    void callBack(const std::vector<int32_t>& values);
};

} // namespace zrv
