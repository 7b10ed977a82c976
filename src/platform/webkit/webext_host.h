// The engine interface's render half on WebKit's web-process extension API
// and the JavaScriptCore GLib API.
#pragma once

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <map>
#include <memory>
#include <string>

#include "bridge/engine.h"

namespace zrv::webkit {

class WebPage;

// One JSCValue, held by reference.
class JscValue : public TJSValue {
public:
    explicit JscValue(JSCValue* v) : v_(v) {} // takes the reference
    ~JscValue() override;
    static TJSValueRef Wrap(JSCValue* v) { return v ? std::make_shared<JscValue>(v) : nullptr; }

    bool IsUndefined() const override { return jsc_value_is_undefined(v_); }
    bool IsNull() const override { return jsc_value_is_null(v_); }
    bool IsBool() const override { return jsc_value_is_boolean(v_); }
    bool IsInt() const override;
    bool IsDouble() const override { return jsc_value_is_number(v_) && !IsInt(); }
    bool IsString() const override { return jsc_value_is_string(v_); }
    bool IsObject() const override { return jsc_value_is_object(v_); }
    bool IsFunction() const override { return jsc_value_is_function(v_); }
    bool GetBoolValue() const override { return jsc_value_to_boolean(v_); }
    int32_t GetIntValue() const override;
    double GetDoubleValue() const override { return jsc_value_to_double(v_); }
    std::string GetStringValue() const override;
    bool HasValue(const std::string& key) const override;
    TJSValueRef GetValue(const std::string& key) const override;
    bool SetValue(const std::string& key, const TJSValueRef& value) override;
    bool DeleteValue(const std::string& key) override;
    TJSValueRef ExecuteFunctionWithContext(const TJSContextRef& context, const TJSValueRef& object,
                                           const TJSValueList& arguments) override;

    JSCValue* get() const { return v_; }

private:
    JSCValue* v_;
};

class WebFrame;

// The page's JS global of one frame and document (the default script world).
class JscContext : public TJSContext, public std::enable_shared_from_this<JscContext> {
public:
    JscContext(JSCContext* c, std::weak_ptr<WebFrame> frame) : c_(c), frame_(std::move(frame)) {}
    ~JscContext() override;
    bool Enter() override { return true; }
    bool Exit() override { return true; }
    TJSValueRef GetGlobal() override { return JscValue::Wrap(jsc_context_get_global_object(c_)); }
    bool IsSame(const TJSContext& other) const override;
    TRenderFrameRef GetFrame() override;
    TJSValueRef NewUndefined() override { return JscValue::Wrap(jsc_value_new_undefined(c_)); }
    TJSValueRef NewNull() override { return JscValue::Wrap(jsc_value_new_null(c_)); }
    // Page functions answer true or false with every call: both are made once.
    TJSValueRef NewBool(bool v) override {
        TJSValueRef& slot = v ? true_ : false_;
        if (!slot) slot = JscValue::Wrap(jsc_value_new_boolean(c_, v));
        return slot;
    }
    TJSValueRef NewInt(int32_t v) override { return JscValue::Wrap(jsc_value_new_number(c_, v)); }
    TJSValueRef NewDouble(double v) override { return JscValue::Wrap(jsc_value_new_number(c_, v)); }
    TJSValueRef NewString(const std::string& v) override;
    TJSValueRef NewFunction(const std::string& name, const TJSHandlerRef& handler) override;

    JSCContext* get() const { return c_; }

private:
    JSCContext* c_;
    std::weak_ptr<WebFrame> frame_;
    TJSValueRef true_, false_;
};

class WebFrame : public TRenderFrame, public std::enable_shared_from_this<WebFrame> {
public:
    WebFrame(WebKitFrame* f, std::weak_ptr<WebPage> page);
    ~WebFrame() override;
    bool IsMain() const override { return main_; }
    std::string GetURL() const override;
    std::string GetOrigin() const override;
    TJSContextRef GetV8Context() override { return context; }
    void VisitDOM(TDomVisitor visitor) override;
    void SendProcessMessage(const TProcessMessage& message) override;

    WebKitFrame* frame() const { return frame_; }
    std::shared_ptr<JscContext> context; // the current document's, if any

private:
    WebKitFrame* frame_; // weak: cleared when WebKit drops the frame
    std::weak_ptr<WebPage> page_;
    bool main_;
    // Origins are asked for with every page message; the address rarely changes.
    mutable std::string originUrl_, origin_;
    static void Gone(gpointer self, GObject*);
};

class WebPage : public TRenderBrowser, public std::enable_shared_from_this<WebPage> {
public:
    explicit WebPage(WebKitWebPage* page);
    ~WebPage() override;
    int32_t GetIdentifier() const override { return id_; }
    TRenderFrameRef GetMainFrame() override;

    WebKitWebPage* page() const { return page_; }
    // WebKit dropped the page; adapters may still hold this object.
    void Detach() { page_ = nullptr; }
    // The wrapper of a frame of this page, made on first use.
    std::shared_ptr<WebFrame> FrameFor(WebKitFrame* f);
    // Sends a page message stamped with `origin`.
    void Send(const TProcessMessage& m, const std::string& origin);

    std::map<guint64, std::shared_ptr<WebFrame>> frames;

private:
    WebKitWebPage* page_;
    int32_t id_;
};

// The script world the program itself reads the DOM in, apart from the
// page's scripts and their changes to the built-in objects.
WebKitScriptWorld* PrivateWorld();

} // namespace zrv::webkit
