// Page functions and page callbacks carried by process messages.
#include "bridge/js_adapter.h"

namespace zrv {

TMsgValue JSToMessageValue(const TJSValue& value) {
    // The kinds are disjoint but for int within number, so only that order
    // matters; strings, the usual case, are asked first since every question
    // costs a trip into the engine.
    if (value.IsString()) return value.GetStringValue();
    // Int is asked before double, so a whole number within int32 becomes an int argument and every
    // other number reaches the double case below.
    if (value.IsInt()) return value.GetIntValue();
    if (value.IsBool()) return value.GetBoolValue();
    if (value.IsDouble()) return value.GetDoubleValue();
    // Undefined, null and any value of another kind end here as std::monostate, the Null kind.
    return std::monostate{};
}

TJSValueRef MessageToJSValue(TJSContext& context, const TMsgValue& value) {
    // This cast relies on the enumerators of TMsgType standing in the same order as the
    // alternatives of TMsgValue; reordering either breaks the std::get in each case.
    switch (static_cast<TMsgType>(value.index())) {
    case TMsgType::Int:
        return context.NewInt(std::get<int32_t>(value));
    case TMsgType::Bool:
        return context.NewBool(std::get<bool>(value));
    case TMsgType::Double:
        return context.NewDouble(std::get<double>(value));
    case TMsgType::String:
        return context.NewString(std::get<std::string>(value));
    case TMsgType::Null:
        break;
    }
    // Null, and any index outside the named cases, becomes JS null.
    return context.NewNull();
}

bool RegisterPageFunction(const TJSContextRef& context, const std::string& name,
                          const TJSHandlerRef& handler) {
    // Values can only be created inside an entered context; without a context, or when Enter
    // fails, nothing is registered and the result is false.
    if (!context || !context->Enter()) return false;
    bool ok = false;
    if (auto global = context->GetGlobal()) {
        // The result is true only when the function was created and stored on the global object.
        if (auto fn = context->NewFunction(name, handler)) ok = global->SetValue(name, fn);
    }
    // Exit is reached on every path after a successful Enter, keeping entries and exits paired.
    context->Exit();
    return ok;
}

TJSAdapter::TJSAdapter(std::string fnname, TRenderBrowserRef browser, TJSContextRef context)
    : funcName(std::move(fnname)), browser(std::move(browser)), context(context) {}

std::shared_ptr<TJSAdapter> TJSAdapter::Register(const std::string& fnname,
                                                 const TRenderBrowserRef& browser,
                                                 const TJSContextRef& context) {
    auto adapter = std::make_shared<TJSAdapter>(fnname, browser, context);
    // The engine function holds the adapter as its handler, and the returned pointer lets the
    // owning module keep it as well.
    RegisterPageFunction(context, fnname, adapter);
    return adapter;
}

bool TJSAdapter::Execute(const std::string&, const TJSValueRef&, const TJSValueList& arguments,
                         TJSValueRef& retval, std::string&) {
    auto ctx = context.lock();
    // Once the context is gone, the call counts as handled, retval is left as it is and nothing is
    // sent.
    if (!ctx) return true;
    TProcessMessage mess(funcName);
    // The count is checked before SetSize, so an oversized argument list never sizes the message.
    bool fits = arguments.size() <= kMaxPageArgs;
    if (fits) {
        mess.SetSize(arguments.size());
        for (size_t i = 0; i < arguments.size(); ++i)
            if (arguments[i]) mess.SetValue(i, JSToMessageValue(*arguments[i]));
        // Only the filled message can be measured against the string-size limits.
        fits = WithinPageLimits(mess);
    }
    if (fits) {
        // Without a frame nothing is sent, yet the page still gets the value of fits.
        if (auto frame = ctx->GetFrame()) frame->SendProcessMessage(mess);
    }
    retval = ctx->NewBool(fits);
    return true;
}

TJSAdapter2::TJSAdapter2(std::string fnname, TRenderBrowserRef browser, TJSContextRef context)
    : funcName(std::move(fnname)), browser(std::move(browser)), context(context) {}

bool TJSAdapter2::putMessage(const TProcessMessage& mess) {
    // A foreign name returns false so the caller can offer the message to the next module.
    if (mess.GetName() != funcName) return false;
    auto ctx = context.lock();
    // A dead or unenterable context still consumes the message.
    if (!ctx || !ctx->Enter()) return true;
    // The callback is looked up anew for each message, so the page may define or replace it at any
    // time.
    if (auto global = ctx->GetGlobal(); global && global->HasValue(funcName)) {
        auto fn = global->GetValue(funcName);
        if (fn && fn->IsFunction()) {
            TJSValueList args;
            args.reserve(mess.GetSize());
            for (const auto& a : mess.args())
                args.push_back(MessageToJSValue(*ctx, a));
            // The global object is the callback's receiver; its return value and any exception are
            // dropped.
            fn->ExecuteFunctionWithContext(ctx, global, args);
        }
    }
    ctx->Exit();
    return true;
}

} // namespace zrv
