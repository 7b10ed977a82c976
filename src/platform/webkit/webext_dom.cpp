// DOM reading and change notifications for the render side, done in a script
// world of our own so page scripts can neither see nor bend them.
#include "core/log.h"
#include "platform/webkit/webext_host.h"

namespace zrv::webkit {

namespace {

// The three classic notifications, which the engine may no longer raise
// itself, rebuilt on MutationObserver. Records arrive in the order of the
// changes; attribute changes of one task come as one notification carrying
// the final value.
const char* const kWatchScript = R"JS(
(function (node, type, notify) {
  function base(n) { return (n && n.ownerDocument) ? n.ownerDocument.baseURI : document.baseURI; }
  if (type === 'DOMNodeInserted') {
    new MutationObserver(function (recs) {
      for (var i = 0; i < recs.length; i++)
        for (var j = 0; j < recs[i].addedNodes.length; j++) notify(recs[i].addedNodes[j], base(node));
    }).observe(node, {childList: true, subtree: true});
    return true;
  }
  if (type === 'DOMNodeRemoved') {
    var parent = node.parentNode;
    if (!parent) return false;
    new MutationObserver(function (recs, obs) {
      for (var i = 0; i < recs.length; i++)
        for (var j = 0; j < recs[i].removedNodes.length; j++)
          if (recs[i].removedNodes[j] === node) { obs.disconnect(); notify(node, base(parent)); return; }
    }).observe(parent, {childList: true});
    return true;
  }
  if (type === 'DOMAttrModified') {
    new MutationObserver(function () { notify(node, base(node)); }).observe(node, {attributes: true});
    return true;
  }
  return false;
})
)JS";

// Takes ownership of v and always releases it. Non-string values such as null, undefined or
// numbers give an empty string.
std::string Str(JSCValue* v) {
    if (!v) return "";
    std::string out;
    if (jsc_value_is_string(v)) {
        char* s = jsc_value_to_string(v);
        out = s ? s : "";
        g_free(s);
    }
    g_object_unref(v);
    return out;
}

// Holds one reference to a JavaScript node of the private world and releases it on destruction.
// Each getter reads the live property, so results reflect the DOM at the moment of the call.
class JscNode : public TDomNode {
public:
    explicit JscNode(JSCValue* v) : v_(v) {}
    ~JscNode() override { g_object_unref(v_); }
    // Takes the reference; nothing for null and undefined.
    static TDomNodeRef Wrap(JSCValue* v) {
        if (!v) return nullptr;
        // A missing child or sibling reads as null, which is released here and becomes nullptr.
        if (!jsc_value_is_object(v)) {
            g_object_unref(v);
            return nullptr;
        }
        return std::make_shared<JscNode>(v);
    }

    std::string GetName() const override {
        return Str(jsc_value_object_get_property(v_, "nodeName"));
    }
    // nodeType 1 is the DOM's element type. A failed read or a non-number counts as not an
    // element.
    bool IsElement() const override {
        JSCValue* t = jsc_value_object_get_property(v_, "nodeType");
        bool el = t && jsc_value_is_number(t) && jsc_value_to_int32(t) == 1;
        if (t) g_object_unref(t);
        return el;
    }
    // Non-elements answer "" without a call. For an absent attribute, getAttribute yields null,
    // which Str also turns into "".
    std::string GetAttribute(const std::string& name) const override {
        if (!IsElement()) return "";
        return Str(jsc_value_object_invoke_method(v_, "getAttribute", G_TYPE_STRING, name.c_str(),
                                                  G_TYPE_NONE));
    }
    TDomNodeRef GetFirstChild() const override {
        return Wrap(jsc_value_object_get_property(v_, "firstChild"));
    }
    TDomNodeRef GetNextSibling() const override {
        return Wrap(jsc_value_object_get_property(v_, "nextSibling"));
    }
    bool AddEventListener(const std::string& type, bool, TDomEventListener listener) override;

private:
    JSCValue* v_;
};

// Owned by the notify function created in AddEventListener. Its destroy callback deletes the box
// when that function is collected, so the box lives as long as an observer can still call it.
struct ListenerBox {
    std::string type;
    TDomEventListener listener;
};

// Receives notify(node, baseURI) from kWatchScript. The argument array only lends its values, so
// each one is referenced again before Wrap and Str take ownership. A call with fewer than two
// arguments reaches no listener.
JSCValue* Notify(GPtrArray* args, gpointer data) {
    auto* box = static_cast<ListenerBox*>(data);
    JSCContext* c = jsc_context_get_current();
    if (args && args->len >= 2) {
        auto* node = JSC_VALUE(g_ptr_array_index(args, 0));
        auto* base = JSC_VALUE(g_ptr_array_index(args, 1));
        TDomEvent e{box->type, JscNode::Wrap(JSC_VALUE(g_object_ref(node))),
                    Str(JSC_VALUE(g_object_ref(base)))};
        try {
            box->listener(e);
        } catch (...) {
            // A listener's failure stays here, like an exception in a DOM event handler.
            LogInfo(ELogDomain::Bridge, "web process: the " + box->type +
                                            " listener failed: " + CurrentExceptionText());
        }
    }
    return c ? jsc_value_new_undefined(c) : nullptr;
}

// The watch script is evaluated afresh on each call and invoked with the node, the type name and a
// native notify function. The result is the script's own boolean, false for unknown types or for a
// DOMNodeRemoved watch on a node that has no parent.
bool JscNode::AddEventListener(const std::string& type, bool, TDomEventListener listener) {
    JSCContext* c = jsc_value_get_context(v_);
    JSCValue* watch = jsc_context_evaluate(c, kWatchScript, -1);
    if (!watch || !jsc_value_is_function(watch)) {
        if (watch) g_object_unref(watch);
        // This keeps a failed evaluation from leaving an exception pending in the context for
        // later calls.
        jsc_context_clear_exception(c);
        return false;
    }
    auto* box = new ListenerBox{type, std::move(listener)};
    JSCValue* notify = jsc_value_new_function_variadic(
        c, nullptr, G_CALLBACK(Notify), box,
        [](gpointer p) { delete static_cast<ListenerBox*>(p); }, JSC_TYPE_VALUE);
    JSCValue* typeValue = jsc_value_new_string(c, type.c_str());
    JSCValue* params[] = {v_, typeValue, notify};
    JSCValue* ok = jsc_value_function_callv(watch, 3, params);
    bool added = ok && jsc_value_to_boolean(ok);
    if (ok) g_object_unref(ok);
    g_object_unref(typeValue);
    // Dropping this reference is safe because the observer's closure keeps notify alive on the
    // JavaScript side, and the box goes with it.
    g_object_unref(notify);
    g_object_unref(watch);
    jsc_context_clear_exception(c);
    return added;
}

// Reads the global document once. doc_ may be null or a non-object, which each getter checks
// before use.
class JscDocument : public TDomDocument {
public:
    explicit JscDocument(JSCContext* c) {
        JSCValue* global = jsc_context_get_global_object(c);
        doc_ = jsc_value_object_get_property(global, "document");
        g_object_unref(global);
    }
    ~JscDocument() override {
        if (doc_) g_object_unref(doc_);
    }
    TDomNodeRef GetHead() override {
        if (!doc_ || !jsc_value_is_object(doc_)) return nullptr;
        return JscNode::Wrap(jsc_value_object_get_property(doc_, "head"));
    }
    std::string GetBaseURL() const override {
        return doc_ && jsc_value_is_object(doc_)
                   ? Str(jsc_value_object_get_property(doc_, "baseURI"))
                   : "";
    }

private:
    JSCValue* doc_ = nullptr;
};

} // namespace

// Created on the first call and kept for the life of the process. Every frame's context for this
// world is separate from the one page scripts run in.
WebKitScriptWorld* PrivateWorld() {
    static WebKitScriptWorld* world = webkit_script_world_new_with_name("zorvi");
    return world;
}

// The inner block destroys the document and drops its reference before leftover exceptions are
// cleared and the context is released.
void WebFrame::VisitDOM(TDomVisitor visitor) {
    if (!frame_) return;
    JSCContext* c = webkit_frame_get_js_context_for_script_world(frame_, PrivateWorld());
    if (!c) return;
    {
        JscDocument doc(c);
        visitor(doc);
    }
    // Clears exceptions raised by property reads or method calls during the visit, so none leak
    // into later use of the context.
    jsc_context_clear_exception(c);
    g_object_unref(c);
}

} // namespace zrv::webkit
