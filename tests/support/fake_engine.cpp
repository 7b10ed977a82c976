// The fake web engine for render-side and bridge unit tests.
#include "support/fake_engine.h"

#include <cmath>

#include "core/timer.h"

namespace zrv::fake {

// Each factory returns a new shared value of its kind with only the matching field set; every
// other field keeps its default, such as num 0 or an empty string.
std::shared_ptr<FakeValue> FakeValue::Bool(bool v) {
    auto x = std::make_shared<FakeValue>(Kind::Bool);
    x->b = v;
    return x;
}
std::shared_ptr<FakeValue> FakeValue::Number(double d) {
    auto x = std::make_shared<FakeValue>(Kind::Number);
    x->num = d;
    return x;
}
std::shared_ptr<FakeValue> FakeValue::String(std::string s) {
    auto x = std::make_shared<FakeValue>(Kind::String);
    x->str = std::move(s);
    return x;
}
std::shared_ptr<FakeValue> FakeValue::Object() {
    return std::make_shared<FakeValue>(Kind::Object);
}
std::shared_ptr<FakeValue> FakeValue::Function(PageFunction fn) {
    auto x = std::make_shared<FakeValue>(Kind::Function);
    x->pageFn = std::move(fn);
    return x;
}

// True only for a finite whole number within the int32 range. For example, 3.0 gives true; 3.5,
// NaN, infinity and 2147483648.0 give false. IsDouble is the complement among numbers, so every
// number is exactly one of the two.
bool FakeValue::IsInt() const {
    return kind == Kind::Number && std::isfinite(num) && std::floor(num) == num &&
           num >= INT32_MIN && num <= INT32_MAX;
}

// A missing key gives a new Undefined value rather than nullptr, so callers can always ask its
// kind. Non-objects have no members, so for them every key misses.
TJSValueRef FakeValue::GetValue(const std::string& key) const {
    auto it = members.find(key);
    return it == members.end() ? Undefined() : it->second;
}

// Only objects and functions (IsObject covers both) take members. Other kinds return false and
// store nothing. An existing key is overwritten.
bool FakeValue::SetValue(const std::string& key, const TJSValueRef& value) {
    if (!IsObject()) return false;
    members[key] = value;
    return true;
}

// The call count goes up on every call, even when the value has no body. A page function wins over
// a native handler. A native result is returned only when the handler left the exception text
// empty; otherwise, and when there is no body at all, the result is nullptr.
TJSValueRef FakeValue::ExecuteFunctionWithContext(const TJSContextRef& context,
                                                  const TJSValueRef& object,
                                                  const TJSValueList& arguments) {
    ++calls;
    if (pageFn) return pageFn(object, arguments);
    if (handler) {
        TJSValueRef ret;
        std::string exc;
        handler->Execute(nativeName, object, arguments, ret, exc);
        (void)context;
        return exc.empty() ? ret : nullptr;
    }
    return nullptr;
}

// The context holds its frame weakly while the frame holds the context strongly, so neither keeps
// the other alive in a cycle.
FakeContext::FakeContext(std::weak_ptr<FakeFrame> f) : frame(std::move(f)) {}

// Enter and Exit always succeed and only move depth, so a test can check that they balance back to
// zero.
bool FakeContext::Enter() {
    ++depth;
    return true;
}
bool FakeContext::Exit() {
    --depth;
    return true;
}
// Gives nullptr once the frame has been destroyed.
TRenderFrameRef FakeContext::GetFrame() {
    return frame.lock();
}

// A native function whose calls go to handler->Execute under this name, through
// ExecuteFunctionWithContext.
TJSValueRef FakeContext::NewFunction(const std::string& name, const TJSHandlerRef& handler) {
    auto f = std::make_shared<FakeValue>(FakeValue::Kind::Function);
    f->handler = handler;
    f->nativeName = name;
    return f;
}

// An unknown name yields Undefined, which is not a function, so the result is nullptr. The global
// object serves as `this`. shared_from_this requires that the context is owned by a shared_ptr, as
// Navigate does through make_shared.
TJSValueRef FakeContext::Call(const std::string& name, const TJSValueList& args) {
    auto fn = global->GetValue(name);
    if (!fn->IsFunction()) return nullptr;
    return fn->ExecuteFunctionWithContext(shared_from_this(), global, args);
}

// Each call installs a new global function and a new empty log under the name. Both the map and
// the function's capture hold the log. Every call appends its argument list and returns Undefined.
std::vector<TJSValueList>& FakeContext::Record(const std::string& name) {
    auto log = std::make_shared<std::vector<TJSValueList>>();
    recorded[name] = log;
    global->SetValue(name, FakeValue::Function([log](const TJSValueRef&, const TJSValueList& args) {
                         log->push_back(args);
                         return FakeValue::Undefined();
                     }));
    return *log;
}

// ---------------------------------------------------------------- DOM

std::string FakeNode::GetAttribute(const std::string& n) const {
    // A missing attribute reads as "", the same as one set to an empty value.
    auto it = attrs.find(n);
    return it == attrs.end() ? "" : it->second;
}

// Finds this node among the parent's children by identity. The `i + 1 < size` bound stops before
// the last child, so the last child and any detached node give nullptr.
TDomNodeRef FakeNode::GetNextSibling() const {
    auto p = parent.lock();
    if (!p) return nullptr;
    for (size_t i = 0; i + 1 < p->children.size(); ++i)
        if (p->children[i].get() == this) return p->children[i + 1];
    return nullptr;
}

// The capture flag is ignored. Several listeners of one type all stay, and equal_range yields them
// in the order they were added.
bool FakeNode::AddEventListener(const std::string& type, bool, TDomEventListener listener) {
    if (failListeners) return false;
    listeners.emplace(type, std::move(listener));
    return true;
}

void FakeNode::Fire(const std::string& type, const std::shared_ptr<FakeNode>& target,
                    bool bubbleUp) {
    // Every listener receives the same event, which carries the emitting node's baseUrl.
    TDomEvent e{type, target, baseUrl};
    // Listeners of the ancestors see it too (capture), then the target's own.
    std::vector<std::shared_ptr<FakeNode>> chain;
    // With bubbleUp this node and each ancestor up to the root join the chain; without it, only
    // the target is in the chain.
    for (auto n = bubbleUp ? shared_from_this() : nullptr; n; n = n->parent.lock())
        chain.push_back(n);
    // The target goes first, so its own listeners run before those of this node and its ancestors.
    // For example, Remove(child) on head runs the child's listeners, then head's, then those above
    // head.
    chain.insert(chain.begin(), target);
    for (auto& n : chain) {
        auto range = n->listeners.equal_range(type);
        // Listeners are copied first, so a listener that adds listeners cannot invalidate the
        // range being walked.
        std::vector<TDomEventListener> ls;
        for (auto it = range.first; it != range.second; ++it)
            ls.push_back(it->second);
        for (auto& l : ls)
            l(e);
    }
}

// The child takes this node as its parent and copies its baseUrl before the notification, so
// listeners already see it attached. The child goes at the end of children.
std::shared_ptr<FakeNode> FakeNode::Append(std::shared_ptr<FakeNode> child) {
    child->parent = shared_from_this();
    child->baseUrl = baseUrl;
    children.push_back(child);
    // The inserted node itself is no listener of its own insertion.
    TDomEvent e{"DOMNodeInserted", child, baseUrl};
    // Only this node and its ancestors are notified. The loop ends when a parent link no longer
    // locks, which is at the root.
    for (auto n = shared_from_this(); n; n = n->parent.lock()) {
        auto range = n->listeners.equal_range("DOMNodeInserted");
        std::vector<TDomEventListener> ls;
        for (auto it = range.first; it != range.second; ++it)
            ls.push_back(it->second);
        for (auto& l : ls)
            l(e);
    }
    return child;
}

// Fires before detaching, so listeners still see the child inside the tree. Then every occurrence
// of the pointer is erased and the parent link is cleared, after which GetNextSibling on the child
// gives nullptr.
void FakeNode::Remove(const std::shared_ptr<FakeNode>& child) {
    Fire("DOMNodeRemoved", child, true);
    std::erase(children, child);
    child->parent.reset();
}

// The notification goes to this node only, and it fires even when the value did not change.
void FakeNode::SetAttribute(const std::string& n, const std::string& v) {
    attrs[n] = v;
    Fire("DOMAttrModified", shared_from_this(), false);
}

// A detached LINK element; its baseUrl stays empty until Append gives it the parent's.
std::shared_ptr<FakeNode> MakeLink(const std::string& rel, const std::string& href) {
    auto n = std::make_shared<FakeNode>("LINK", true);
    n->attrs["rel"] = rel;
    n->attrs["href"] = href;
    return n;
}

// ---------------------------------------------------------------- render side

int FakeBrowserProcess::count(const std::string& name) const {
    // Counts messages of the name across all frames that share this sink.
    int n = 0;
    for (const auto& m : received)
        n += m.GetName() == name;
    return n;
}

// Searches from the end, so the newest match wins. The pointer becomes invalid when received grows
// and reallocates.
const TProcessMessage* FakeBrowserProcess::last(const std::string& name) const {
    for (auto it = received.rbegin(); it != received.rend(); ++it)
        if (it->GetName() == name) return &*it;
    return nullptr;
}

// Kept free of the bridge library so the support library links before it:
// "scheme://host[:port]" of network addresses, file: addresses up to "?#".
std::string FakeFrame::GetOrigin() const {
    size_t sep = url.find("://");
    if (sep == std::string::npos) return "";
    if (url.compare(0, 5, "file:") == 0) return url.substr(0, url.find_first_of("?#"));
    return url.substr(0, url.find('/', sep + 3));
}

void FakeFrame::VisitDOM(TDomVisitor visitor) {
    // Visits the current document only. After Navigate that is the new document.
    visitor(*document);
}

void FakeFrame::SendProcessMessage(const TProcessMessage& message) {
    // The frame stamps its own origin on a copy before it lands in the shared sink, as a page
    // message would be.
    TProcessMessage m = message;
    m.SetOrigin(GetOrigin());
    sink->received.push_back(std::move(m));
}

std::shared_ptr<FakeBrowser> FakeRenderProcess::CreateBrowser(int32_t id, const std::string& url) {
    // OnBrowserCreated runs while mainFrame is still null. The frame is created afterwards with an
    // empty URL, and Navigate then sets the URL and raises OnContextCreated.
    auto b = std::make_shared<FakeBrowser>(id, &browserProcess);
    handler.OnBrowserCreated(b);
    b->mainFrame = std::make_shared<FakeFrame>(true, "", &browserProcess);
    Navigate(b, b->mainFrame, url);
    return b;
}

void FakeRenderProcess::DestroyBrowser(const std::shared_ptr<FakeBrowser>& b) {
    // Only the main frame's context is released. Sub-frames are not tracked by the browser, so
    // they get no release here.
    if (b->mainFrame->context) handler.OnContextReleased(b, b->mainFrame, b->mainFrame->context);
    handler.OnBrowserDestroyed(b);
}

std::shared_ptr<FakeFrame> FakeRenderProcess::AddSubFrame(const std::shared_ptr<FakeBrowser>& b,
                                                          const std::string& url) {
    // The frame is not linked to the browser; it only shares the sink and gets its context from
    // Navigate.
    auto f = std::make_shared<FakeFrame>(false, "", &browserProcess);
    Navigate(b, f, url);
    return f;
}

void FakeRenderProcess::Navigate(const std::shared_ptr<FakeBrowser>& b,
                                 const std::shared_ptr<FakeFrame>& f, const std::string& url) {
    // The old context is released before anything changes, so the handler always sees release
    // before the next create. The first Navigate has no context to release.
    if (f->context) handler.OnContextReleased(b, f, f->context);
    f->url = url;
    // A new document means listeners set on the old DOM are gone.
    f->document = std::make_shared<FakeDocument>();
    f->document->baseUrl = url;
    f->context = std::make_shared<FakeContext>(f);
    handler.OnContextCreated(b, f, f->context);
}

// ---------------------------------------------------------------- browser side

int FakeView::count(const std::string& name) const {
    // Counts the messages the view sent, by name.
    int n = 0;
    for (const auto& m : sent)
        n += m.GetName() == name;
    return n;
}

// Newest match first; the pointer is invalidated when sent reallocates.
const TProcessMessage* FakeView::last(const std::string& name) const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
        if (it->GetName() == name) return &*it;
    return nullptr;
}

void FakeCookieManager::VisitAllCookies(TCookieVisitor visitor, std::function<void()> done) {
    // The cookies are copied now, so changes made after the call do not affect the visit. Nothing
    // runs until RunWhenIdle's callback does.
    auto snapshot = cookies;
    RunWhenIdle([snapshot, visitor = std::move(visitor), done = std::move(done)] {
        int total = static_cast<int>(snapshot.size());
        for (int i = 0; i < total; ++i) {
            bool del = false;
            // A visitor returning false stops the walk. The delete flag it may set is never acted
            // on.
            if (!visitor(snapshot[static_cast<size_t>(i)], i, total, del)) break;
        }
        // done runs on every path, including an empty store and an early stop.
        done();
    });
}

// Arguments keep their order at indices 0 to n-1; the origin is set as
// FakeFrame::SendProcessMessage would set it.
TProcessMessage PageMessage(const std::string& origin, const std::string& name,
                            std::vector<TMsgValue> args) {
    TProcessMessage m(name);
    for (size_t i = 0; i < args.size(); ++i)
        m.SetValue(i, std::move(args[i]));
    m.SetOrigin(origin);
    return m;
}

} // namespace zrv::fake
