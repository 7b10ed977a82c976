// Bookmark page module.
#include "fastdial/bm_storage_js.h"

#include "bridge/message_names.h"

namespace zrv {

// Each page function is registered under the same message name that TBMStorageBP::putMessage
// answers in the browser process.
TBMStorageJS::TBMStorageJS(TRenderBrowserRef b, TJSContextRef V8C)
    : browser(std::move(b)), V8Context(V8C) {
    func_ShowAll = TJSAdapter::Register(msg::kBmShowAll, browser, V8C);
    func_getBackground = TJSAdapter::Register(msg::kBmGetBackground, browser, V8C);
    func_Add = TJSAdapter::Register(msg::kBmAdd, browser, V8C);
    func_Delete = TJSAdapter::Register(msg::kBmDelete, browser, V8C);
    func_Move = TJSAdapter::Register(msg::kBmMove, browser, V8C);
    func_Modify = TJSAdapter::Register(msg::kBmModify, browser, V8C);
    func_openUrl = TJSAdapter::Register(msg::kBmOpenUrl, browser, V8C);
    // These names fill inAdapters slot by slot. The loop runs over inAdapters.size(), so the list
    // must hold exactly five names in the documented order.
    const char* callbacks[] = {msg::kBmOnJSONData, msg::kBmSetBackground, msg::kBmOnAdd,
                               msg::kBmOnDelete, msg::kBmOnFaviconUrl};
    for (size_t i = 0; i < inAdapters.size(); ++i)
        inAdapters[i] = std::make_unique<TJSAdapter2>(callbacks[i], browser, V8C);
}

// The first adapter that accepts the message ends the search. False tells the caller that no
// callback took it.
bool TBMStorageJS::putMessage(const TProcessMessage& mess) {
    for (auto& a : inAdapters)
        if (a->putMessage(mess)) return true;
    return false;
}

} // namespace zrv
