// An in-process stand-in for the web engine: JS values, contexts, frames,
// browsers, a small DOM, browser views and a cookie store, for unit tests of
// the page bridge.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/engine.h"

namespace zrv::fake {

// Declared ahead for use by the value and frame types.
class FakeContext;

// A JS value. Numbers are held as doubles, as in a real engine.
class FakeValue : public TJSValue, public std::enable_shared_from_this<FakeValue> {
public:
    // Function counts as an object for IsObject, so functions can hold members too.
    enum class Kind { Undefined, Null, Bool, Number, String, Object, Function };
    using PageFunction =
        std::function<TJSValueRef(const TJSValueRef& self, const TJSValueList& args)>;

    // Fields other than kind keep their defaults until a factory or a test sets them.
    explicit FakeValue(Kind k) : kind(k) {}
    // Each call gives a distinct object, so two Undefined values never compare equal by pointer.
    static std::shared_ptr<FakeValue> Undefined() {
        return std::make_shared<FakeValue>(Kind::Undefined);
    }
    static std::shared_ptr<FakeValue> Null() { return std::make_shared<FakeValue>(Kind::Null); }
    static std::shared_ptr<FakeValue> Bool(bool b);
    static std::shared_ptr<FakeValue> Number(double d);
    static std::shared_ptr<FakeValue> String(std::string s);
    static std::shared_ptr<FakeValue> Object();
    // A function written "in the page".
    static std::shared_ptr<FakeValue> Function(PageFunction fn);

    bool IsUndefined() const override { return kind == Kind::Undefined; }
    bool IsNull() const override { return kind == Kind::Null; }
    bool IsBool() const override { return kind == Kind::Bool; }
    bool IsInt() const override;
    // Examples: 1.5, NaN and 3e9 are doubles; 2.0 is not.
    bool IsDouble() const override { return kind == Kind::Number && !IsInt(); }
    bool IsString() const override { return kind == Kind::String; }
    // Including Function lets SetValue store members on functions.
    bool IsObject() const override { return kind == Kind::Object || kind == Kind::Function; }
    bool IsFunction() const override { return kind == Kind::Function; }
    // The getters return the raw fields whatever the kind: a string's GetBoolValue is false and
    // its GetDoubleValue is 0.
    bool GetBoolValue() const override { return b; }
    // A non-integer reads as 0, so 1.5 gives 0, not 1.
    int32_t GetIntValue() const override { return IsInt() ? static_cast<int32_t>(num) : 0; }
    double GetDoubleValue() const override { return num; }
    std::string GetStringValue() const override { return str; }
    // Checks own members only; a present key that holds Undefined still counts.
    bool HasValue(const std::string& key) const override { return members.count(key) != 0; }
    TJSValueRef GetValue(const std::string& key) const override;
    bool SetValue(const std::string& key, const TJSValueRef& value) override;
    // True only when the key existed.
    bool DeleteValue(const std::string& key) override { return members.erase(key) != 0; }
    TJSValueRef ExecuteFunctionWithContext(const TJSContextRef& context, const TJSValueRef& object,
                                           const TJSValueList& arguments) override;

    // Decides which of the following fields carry meaning.
    Kind kind;
    bool b = false;
    double num = 0;
    std::string str;
    // Property storage, ordered by key.
    std::map<std::string, TJSValueRef> members;
    // Checked before handler in ExecuteFunctionWithContext.
    PageFunction pageFn;   // page-defined function
    TJSHandlerRef handler; // native function
    // The name passed to handler->Execute, set by FakeContext::NewFunction.
    std::string nativeName;
    // Incremented on every ExecuteFunctionWithContext call, so tests can see how often a function
    // ran.
    int calls = 0;
};

// Declared ahead for the frame's weak reference and the render-process driver.
class FakeBrowser;
class FakeFrame;

// One script context per document. Navigate creates it, and the handler receives it through
// OnContextCreated.
class FakeContext : public TJSContext, public std::enable_shared_from_this<FakeContext> {
public:
    explicit FakeContext(std::weak_ptr<FakeFrame> frame);
    bool Enter() override;
    bool Exit() override;
    TJSValueRef GetGlobal() override { return global; }
    // Identity only: two distinct contexts are never the same, even with equal contents.
    bool IsSame(const TJSContext& other) const override { return &other == this; }
    TRenderFrameRef GetFrame() override;
    TJSValueRef NewUndefined() override { return FakeValue::Undefined(); }
    TJSValueRef NewNull() override { return FakeValue::Null(); }
    TJSValueRef NewBool(bool v) override { return FakeValue::Bool(v); }
    // Stored as a double, so NewInt(5) later reports IsInt and NewDouble(5.0) does too.
    TJSValueRef NewInt(int32_t v) override { return FakeValue::Number(v); }
    TJSValueRef NewDouble(double v) override { return FakeValue::Number(v); }
    TJSValueRef NewString(const std::string& v) override { return FakeValue::String(v); }
    TJSValueRef NewFunction(const std::string& name, const TJSHandlerRef& handler) override;

    // Calls a global function as the page would; nullptr when there is none.
    TJSValueRef Call(const std::string& name, const TJSValueList& args);
    // Defines a page callback that records the arguments of each call.
    std::vector<TJSValueList>& Record(const std::string& name);

    // Each context starts with its own empty global; Call and Record both work on it.
    std::shared_ptr<FakeValue> global = FakeValue::Object();
    // Weak, because the frame owns the context.
    std::weak_ptr<FakeFrame> frame;
    int depth = 0; // Enter/Exit balance
    // Keeps each log that Record returns alive under its name.
    std::map<std::string, std::shared_ptr<std::vector<TJSValueList>>> recorded;
};

// ---------------------------------------------------------------- DOM

class FakeNode : public TDomNode, public std::enable_shared_from_this<FakeNode> {
public:
    // The element flag is fixed at construction; text-like nodes pass false.
    FakeNode(std::string name, bool element) : name(std::move(name)), element(element) {}
    std::string GetName() const override { return name; }
    bool IsElement() const override { return element; }
    std::string GetAttribute(const std::string& n) const override;
    // nullptr for a leaf.
    TDomNodeRef GetFirstChild() const override {
        return children.empty() ? nullptr : children.front();
    }
    // Defined with a linear scan of the parent's children.
    TDomNodeRef GetNextSibling() const override;
    bool AddEventListener(const std::string& type, bool capture,
                          TDomEventListener listener) override;

    // DOM changes, raising the notifications the engine promises.
    std::shared_ptr<FakeNode> Append(std::shared_ptr<FakeNode> child);
    // Fires DOMNodeRemoved before detaching, then clears the child's parent.
    void Remove(const std::shared_ptr<FakeNode>& child);
    // Fires DOMAttrModified on this node only.
    void SetAttribute(const std::string& n, const std::string& v);

    std::string name;
    bool element;
    std::map<std::string, std::string> attrs;
    std::vector<std::shared_ptr<FakeNode>> children;
    // Weak, so children never keep their parent alive; a dead or absent parent reads as detached.
    std::weak_ptr<FakeNode> parent;
    // Type to listener; several per type are allowed and fire in the order added.
    std::multimap<std::string, TDomEventListener> listeners;
    // Copied from the parent on Append and into each event raised here.
    std::string baseUrl;
    bool failListeners = false; // AddEventListener refuses

private:
    // Walks the target, then optionally this node and its ancestors, calling each listener of the
    // type on a copy.
    void Fire(const std::string& type, const std::shared_ptr<FakeNode>& target, bool bubbleUp);
};

// Builds a detached LINK element with rel and href set.
std::shared_ptr<FakeNode> MakeLink(const std::string& rel, const std::string& href);

// Only the head is reachable; there is no body or root node.
class FakeDocument : public TDomDocument {
public:
    TDomNodeRef GetHead() override { return head; }
    std::string GetBaseURL() const override { return baseUrl; }
    std::shared_ptr<FakeNode> head; // empty: no head
    // Set by FakeRenderProcess::Navigate to the frame's URL.
    std::string baseUrl;
};

// ---------------------------------------------------------------- render side

// Where page-to-native messages of all fake frames end up.
struct FakeBrowserProcess {
    // Every frame's SendProcessMessage appends here, already stamped with the frame's origin.
    std::vector<TProcessMessage> received;
    int count(const std::string& name) const;
    const TProcessMessage* last(const std::string& name) const;
};

class FakeFrame : public TRenderFrame, public std::enable_shared_from_this<FakeFrame> {
public:
    // The sink is not owned; FakeRenderProcess passes its own browserProcess, so that object must
    // outlive the frames.
    FakeFrame(bool main, std::string url, FakeBrowserProcess* sink)
        : main(main), url(std::move(url)), sink(sink) {}
    bool IsMain() const override { return main; }
    std::string GetURL() const override { return url; }
    std::string GetOrigin() const override;
    // Stays null until the first Navigate.
    TJSContextRef GetV8Context() override { return context; }
    void VisitDOM(TDomVisitor visitor) override;
    void SendProcessMessage(const TProcessMessage& message) override;

    bool main;
    std::string url;
    FakeBrowserProcess* sink;
    std::shared_ptr<FakeContext> context;
    // Navigate replaces this with a new document for each URL.
    std::shared_ptr<FakeDocument> document = std::make_shared<FakeDocument>();
};

class FakeBrowser : public TRenderBrowser {
public:
    // The id is what GetIdentifier reports to the handler.
    FakeBrowser(int32_t id, FakeBrowserProcess* sink) : id(id), sink(sink) {}
    int32_t GetIdentifier() const override { return id; }
    TRenderFrameRef GetMainFrame() override { return mainFrame; }

    int32_t id;
    FakeBrowserProcess* sink;
    // Null during OnBrowserCreated; CreateBrowser sets it right after.
    std::shared_ptr<FakeFrame> mainFrame;
};

// Drives a render-process handler the way the engine would.
class FakeRenderProcess {
public:
    // The handler is held by reference and must outlive this driver.
    explicit FakeRenderProcess(TRenderProcessHandler& handler) : handler(handler) {}
    std::shared_ptr<FakeBrowser> CreateBrowser(int32_t id, const std::string& url);
    void DestroyBrowser(const std::shared_ptr<FakeBrowser>& b);
    // A sub-frame with its own context.
    std::shared_ptr<FakeFrame> AddSubFrame(const std::shared_ptr<FakeBrowser>& b,
                                           const std::string& url);
    // A new document in the frame: the old context goes, a new one comes.
    void Navigate(const std::shared_ptr<FakeBrowser>& b, const std::shared_ptr<FakeFrame>& f,
                  const std::string& url);
    // Hands the message over synchronously, with no copy or queue.
    void Deliver(const std::shared_ptr<FakeBrowser>& b, const TProcessMessage& m) {
        handler.OnProcessMessageReceived(b, m);
    }

    TRenderProcessHandler& handler;
    // One sink shared by every browser and frame this driver creates.
    FakeBrowserProcess browserProcess;
};

// ---------------------------------------------------------------- browser side

class FakeView : public TBrowserView {
public:
    // Records loads, style sheets and sent messages; every other call does nothing or gives a
    // fixed answer.
    int32_t GetIdentifier() const override { return id; }
    // There is no widget, so code that needs a native widget cannot use this view.
    void* GetWidget() override { return nullptr; }
    // Only stores the URL; no load or message events follow.
    void LoadURL(const std::string& u) override { url = u; }
    std::string GetURL() const override { return url; }
    std::string GetTitle() const override { return ""; }
    bool IsLoading() const override { return false; }
    bool CanGoBack() const override { return false; }
    bool CanGoForward() const override { return false; }
    void GoBack() override {}
    void GoForward() override {}
    void Reload() override {}
    void StopLoad() override {}
    void Focus() override {}
    void ExecuteJavaScript(const std::string&, const std::string&, int) override {}
    void ExecuteEditingCommand(const std::string&) override {}
    // Answers at once, within the call, with an empty source.
    void GetSource(std::function<void(const std::string&)> done) override { done(""); }
    void SetUserStyleSheet(const std::string& u) override { style = u; }
    std::string GetUserStyleSheet() const override { return style; }
    void SetDefaultEncoding(const std::string&) override {}
    void SetRequestHeaderPolicy(const TRequestHeaderPolicy&) override {}
    // Messages are kept in order for count and last.
    void SendProcessMessage(const TProcessMessage& m) override { sent.push_back(m); }

    int count(const std::string& name) const;
    const TProcessMessage* last(const std::string& name) const;

    // Matches the identifier tests usually give the render-side browser.
    int32_t id = 1;
    std::string url, style;
    std::vector<TProcessMessage> sent;
};

// A cookie store whose visits end on the main loop, as the real one's do.
class FakeCookieManager : public TCookieManager {
public:
    // Visits a copy of cookies later, on the main loop; done always runs at the end.
    void VisitAllCookies(TCookieVisitor visitor, std::function<void()> done) override;
    // Tests fill this directly; a visit never removes entries.
    std::vector<TCookie> cookies;
};

// A page message as the engine hands it to the browser process.
TProcessMessage PageMessage(const std::string& origin, const std::string& name,
                            std::vector<TMsgValue> args = {});

} // namespace zrv::fake
