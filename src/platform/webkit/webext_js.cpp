// JS values, contexts and native functions on the JavaScriptCore GLib API.
#include <cmath>

#include "core/log.h"
#include "platform/webkit/webext_host.h"

namespace zrv::webkit {

namespace {

// An exception a page callback threw stays with the page: we only note it
// went wrong.
bool TakeException(JSCContext* c) {
    // Clearing the exception matters because, if it stayed pending, the next check on this context
    // would still see it and report a failure that belongs to an earlier call.
    if (!jsc_context_get_exception(c)) return false;
    jsc_context_clear_exception(c);
    return true;
}

// Owned by the JS function made in NewFunction and deleted by that function's destroy notify. The
// context is held weakly, so a function that outlives its JscContext does nothing when called.
struct FunctionBox {
    TJSHandlerRef handler;
    std::string name;
    std::weak_ptr<JscContext> context;
};

JSCValue* CallNative(GPtrArray* args, gpointer data) {
    auto* box = static_cast<FunctionBox*>(data);
    auto ctx = box->context.lock();
    JSCContext* c = jsc_context_get_current();
    // With no live wrapper the call yields undefined, and yields null only when there is no
    // current JS context to make a value in.
    if (!ctx || !c) return c ? jsc_value_new_undefined(c) : nullptr;
    TJSValueList list;
    list.reserve(args ? args->len : 0);
    for (guint i = 0; args && i < args->len; ++i)
        list.push_back(JscValue::Wrap(JSC_VALUE(g_object_ref(g_ptr_array_index(args, i)))));
    TJSValueRef ret;
    std::string exception;
    bool handled = false;
    try {
        // The GLib API does not hand over `this`: an empty object stands for
        // the global one, which it is for the global functions we register.
        handled = box->handler->Execute(box->name, nullptr, list, ret, exception);
    } catch (...) {
        // A C++ exception must not unwind through JavaScriptCore's C frames, so it is logged here
        // and the call returns undefined.
        LogInfo(ELogDomain::Bridge,
                "web process: page function " + box->name + " failed: " + CurrentExceptionText());
        handled = false;
    }
    // Exception text from the handler takes priority over any result and is thrown into the page
    // as a JS error.
    if (!exception.empty()) {
        jsc_context_throw(c, exception.c_str());
        return jsc_value_new_undefined(c);
    }
    // Only a JscValue result can be handed back; an unhandled call or any other TJSValue kind
    // becomes undefined.
    auto* v = handled ? dynamic_cast<JscValue*>(ret.get()) : nullptr;
    return v ? JSC_VALUE(g_object_ref(v->get())) : jsc_value_new_undefined(c);
}

} // namespace

JscValue::~JscValue() {
    g_object_unref(v_);
}

// Examples: 3.0 counts as an int; 3.5, 2147483648, Infinity and NaN do not, so IsDouble reports
// them instead.
bool JscValue::IsInt() const {
    if (!jsc_value_is_number(v_)) return false;
    double d = jsc_value_to_double(v_);
    return std::isfinite(d) && std::floor(d) == d && d >= INT32_MIN && d <= INT32_MAX;
}

int32_t JscValue::GetIntValue() const {
    // The IsInt check keeps the cast in range, so 1e10 gives 0 instead of an undefined conversion.
    return IsInt() ? static_cast<int32_t>(jsc_value_to_double(v_)) : 0;
}

std::string JscValue::GetStringValue() const {
    // Non-strings give an empty string rather than being converted the way String(x) would.
    if (!jsc_value_is_string(v_)) return "";
    char* s = jsc_value_to_string(v_);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

bool JscValue::HasValue(const std::string& key) const {
    return jsc_value_is_object(v_) && jsc_value_object_has_property(v_, key.c_str());
}

TJSValueRef JscValue::GetValue(const std::string& key) const {
    if (!jsc_value_is_object(v_)) return nullptr;
    // A throwing getter is swallowed, and its cleared exception shows only as whatever value the
    // lookup returned.
    JSCValue* r = jsc_value_object_get_property(v_, key.c_str());
    TakeException(jsc_value_get_context(v_));
    return Wrap(r);
}

bool JscValue::SetValue(const std::string& key, const TJSValueRef& value) {
    // Gives false when the value is not a JscValue, when the target is not an object, or when a
    // setter threw.
    auto* v = dynamic_cast<JscValue*>(value.get());
    if (!v || !jsc_value_is_object(v_)) return false;
    jsc_value_object_set_property(v_, key.c_str(), v->get());
    return !TakeException(jsc_value_get_context(v_));
}

bool JscValue::DeleteValue(const std::string& key) {
    return jsc_value_is_object(v_) && jsc_value_object_delete_property(v_, key.c_str());
}

TJSValueRef JscValue::ExecuteFunctionWithContext(const TJSContextRef&, const TJSValueRef&,
                                                 const TJSValueList& arguments) {
    // Only JscValue arguments are passed on. A thrown call returns nullptr, which callers can tell
    // apart from an undefined result.
    if (!jsc_value_is_function(v_)) return nullptr;
    std::vector<JSCValue*> params;
    for (const auto& a : arguments)
        if (auto* v = dynamic_cast<JscValue*>(a.get())) params.push_back(v->get());
    // Called without `this`: a page's plain function then runs with the
    // global object as `this`, which is what our callers pass.
    JSCValue* r = jsc_value_function_callv(v_, static_cast<guint>(params.size()), params.data());
    if (TakeException(jsc_value_get_context(v_))) {
        if (r) g_object_unref(r);
        return nullptr;
    }
    return Wrap(r);
}

JscContext::~JscContext() {
    g_object_unref(c_);
}

bool JscContext::IsSame(const TJSContext& other) const {
    auto* o = dynamic_cast<const JscContext*>(&other);
    // Two contexts are the same only when they wrap the same JSCContext pointer; any other
    // TJSContext kind never matches.
    return o && o->c_ == c_;
}

TRenderFrameRef JscContext::GetFrame() {
    // Null once the frame wrapper has been freed.
    return frame_.lock();
}

TJSValueRef JscContext::NewString(const std::string& v) {
    // The explicit length keeps embedded NUL bytes, which a C-string constructor would cut at.
    GBytes* bytes = g_bytes_new(v.data(), v.size());
    JSCValue* s = jsc_value_new_string_from_bytes(c_, bytes);
    g_bytes_unref(bytes);
    return JscValue::Wrap(s);
}

TJSValueRef JscContext::NewFunction(const std::string& name, const TJSHandlerRef& handler) {
    // weak_from_this is empty unless this context is owned by a shared_ptr; in that case every
    // call of the function returns undefined.
    auto* box = new FunctionBox{handler, name, weak_from_this()};
    return JscValue::Wrap(jsc_value_new_function_variadic(
        c_, name.c_str(), G_CALLBACK(CallNative), box,
        [](gpointer p) { delete static_cast<FunctionBox*>(p); }, JSC_TYPE_VALUE));
}

} // namespace zrv::webkit
