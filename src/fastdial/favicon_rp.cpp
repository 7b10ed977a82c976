// Favicon watcher.
#include "fastdial/favicon_rp.h"

#include <algorithm>

#include "bridge/message_names.h"

namespace zrv {

namespace {

// The lambda takes an unsigned char so that bytes above 0x7F never reach tolower as negative
// values. Case is changed byte by byte.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// Tag names can arrive in either case, so the comparison is made upper-cased.
bool IsLink(const TDomNode& n) {
    return n.IsElement() && Upper(n.GetName()) == "LINK";
}

} // namespace

bool IsIconRel(const std::string& rel) {
    std::string r = Lower(rel);
    return r == "icon" || r == "shortcut icon";
}

// The match can be anywhere in the href, not only at the end. For example, "/I.PNG?v=2" and
// "/x.jpeg" both pass, because ".jp" covers both .jpg and .jpeg.
bool HasIconExtension(const std::string& href) {
    std::string h = Lower(href);
    for (const char* ext : {".ico", ".png", ".gif", ".jp", ".bmp"})
        if (h.find(ext) != std::string::npos) return true;
    return false;
}

struct TZrvFaviconRP::State {
    std::weak_ptr<TRenderBrowser> browser;
    // Bumped at every start: listeners of an older walk stay silent.
    unsigned generation = 0;

    // Sends the scheme and host of the base address, plus the href as written or null for "no
    // icon". The message goes to the browser process through the main frame. Nothing is sent once
    // the browser is gone.
    void Send(const std::string& baseUrl, const std::string* href) {
        auto b = browser.lock();
        auto frame = b ? b->GetMainFrame() : nullptr;
        if (!frame) return;
        TProcessMessage m(msg::kFavicon);
        TUrlParts p;
        ParseEngineUrl(baseUrl, p);
        m.SetString(0, p.scheme);
        m.SetString(1, p.host);
        if (href)
            m.SetString(2, *href);
        else
            m.SetNull(2);
        frame->SendProcessMessage(m);
    }

    // Removal reports "no icon". Any attribute change reports the link's current href without
    // checking rel or the extension again. Both listeners hold only a weak reference and the
    // generation of the walk that added them.
    static void WatchLink(const std::shared_ptr<State>& self, const TDomNodeRef& link) {
        std::weak_ptr<State> weak = self;
        unsigned gen = self->generation;
        link->AddEventListener("DOMNodeRemoved", true, [weak, gen](const TDomEvent& e) {
            auto s = weak.lock();
            if (s && s->generation == gen) s->Send(e.documentBaseUrl, nullptr);
        });
        link->AddEventListener("DOMAttrModified", true, [weak, gen](const TDomEvent& e) {
            auto s = weak.lock();
            if (!s || s->generation != gen || !e.target) return;
            std::string href = e.target->GetAttribute("href");
            s->Send(e.documentBaseUrl, &href);
        });
    }

    // The insertion listener is added before the scan, so links added later are also caught. With
    // no head, or no qualifying link among the head's direct children, "no icon" is reported.
    static void Walk(const std::shared_ptr<State>& self, TDomDocument& doc) {
        std::string base = doc.GetBaseURL();
        TDomNodeRef head = doc.GetHead();
        if (!head) {
            self->Send(base, nullptr);
            return;
        }
        std::weak_ptr<State> weak = self;
        unsigned gen = self->generation;
        head->AddEventListener("DOMNodeInserted", true, [weak, gen](const TDomEvent& e) {
            auto s = weak.lock();
            if (!s || s->generation != gen || !e.target || !IsLink(*e.target)) return;
            if (!IsIconRel(e.target->GetAttribute("rel"))) return;
            std::string href = e.target->GetAttribute("href");
            if (HasIconExtension(href)) {
                s->Send(e.documentBaseUrl, &href);
                WatchLink(s, e.target);
            } else {
                // An icon link whose href names no picture reports "no icon" and is not watched.
                s->Send(e.documentBaseUrl, nullptr);
            }
        });
        for (TDomNodeRef n = head->GetFirstChild(); n; n = n->GetNextSibling()) {
            if (IsLink(*n) && IsIconRel(n->GetAttribute("rel"))) {
                std::string href = n->GetAttribute("href");
                if (!HasIconExtension(href)) continue;
                self->Send(base, &href);
                WatchLink(self, n);
                // Only the first qualifying link is reported and watched. Later links are seen
                // only if they are inserted afterwards.
                return;
            }
        }
        self->Send(base, nullptr);
    }
};

TZrvFaviconRP::TZrvFaviconRP() : state_(std::make_shared<State>()) {}

TZrvFaviconRP::~TZrvFaviconRP() = default;

void TZrvFaviconRP::GetFavicon(const TRenderBrowserRef& _browser) {
    browser = _browser;
    state_->browser = _browser;
    // Bumping the generation makes every listener from an earlier walk stay silent. If there is no
    // main frame, nothing is reported.
    ++state_->generation;
    auto frame = _browser ? _browser->GetMainFrame() : nullptr;
    if (!frame) return;
    std::weak_ptr<State> weak = state_;
    // The visitor holds a weak pointer, so if the watcher is destroyed before the visit runs, the
    // visit does nothing.
    frame->VisitDOM([weak](TDomDocument& doc) {
        if (auto s = weak.lock()) State::Walk(s, doc);
    });
}

} // namespace zrv
