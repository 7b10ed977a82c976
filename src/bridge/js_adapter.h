// The two generic page adapters: a page function that sends a message of its
// name, and a message that calls the page callback of its name.
#pragma once

#include <string>

#include "bridge/engine.h"

namespace zrv {

// JS value -> message argument: a whole number within int32 is an int, a
// boolean a bool, another number a double, a string a string, anything else
// null.
TMsgValue JSToMessageValue(const TJSValue& value);
// Message argument -> JS value in `context`.
TJSValueRef MessageToJSValue(TJSContext& context, const TMsgValue& value);

// Registers `handler` as the global function `name` of `context`.
bool RegisterPageFunction(const TJSContextRef& context, const std::string& name,
                          const TJSHandlerRef& handler);

// One page function: calling it sends a page-to-native message of the same
// name with the converted arguments from the context's frame, and returns
// true. A call beyond the page limits (argument count, string size) sends
// nothing and returns false.
class TJSAdapter : public TJSHandler {
public:
    // Use Register: the engine must hold the adapter by shared reference.
    TJSAdapter(std::string fnname, TRenderBrowserRef browser, TJSContextRef context);
    static std::shared_ptr<TJSAdapter> Register(const std::string& fnname,
                                                const TRenderBrowserRef& browser,
                                                const TJSContextRef& context);

    bool Execute(const std::string& name, const TJSValueRef& object, const TJSValueList& arguments,
                 TJSValueRef& retval, std::string& exception) override;

    const std::string funcName;

private:
    TRenderBrowserRef browser;
    // Weak: the context holds the function that holds this adapter.
    std::weak_ptr<TJSContext> context;
};

// One page callback: a native-to-page message of its name calls the page's
// global function of that name with the converted arguments.
class TJSAdapter2 {
public:
    TJSAdapter2(std::string fnname, TRenderBrowserRef browser, TJSContextRef context);
    // False when the name is not ours; true otherwise, also when the page has
    // no such function. What the callback returns or throws is ignored.
    bool putMessage(const TProcessMessage& mess);

    const std::string funcName;

private:
    TRenderBrowserRef browser;
    std::weak_ptr<TJSContext> context;
};

} // namespace zrv
