// The navigation bar's rules, kept apart from its widgets so they can be driven without a display.
#include "browser/navbar.h"

#include <algorithm>

#include "browser/zoom_store.h"

namespace zrv {

namespace {

// Only space, tab, CR and LF count as blank here.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Example: "  vk.com\n" becomes "vk.com"; text that is all blanks becomes "".
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

TGoRequest ClassifyGo(const std::string& fieldText) {
    // An empty field gives the default request, which Go returns without doing anything.
    if (fieldText.empty()) return {};
    TGoRequest r;
    r.text = Trim(fieldText);
    // An address with its scheme written out ("http://localhost:8080/") is
    // one even without a dot.
    const bool search =
        r.text.find(' ') != std::string::npos ||
        (r.text.find('.') == std::string::npos && r.text.find("://") == std::string::npos);
    r.kind = search ? TGoRequest::Search : TGoRequest::Url;
    return r;
}

void TNavbarModel::setBrowserStatus(bool canBack, bool canForw, bool isLoading, bool enabled) {
    back_ = canBack;
    forward_ = canForw;
    refresh_ = enabled;
    // Stop is offered only while the page is loading, and RefreshClick then sends nbStop in its
    // place.
    stop_ = enabled && isLoading;
    Changed(false);
}

void TNavbarModel::setUrl(const std::string& url) {
    text_ = url;
    Changed(true);
}

void TNavbarModel::setBookmarkStatus(bool enabled, bool bookmarked) {
    starEnabled_ = enabled;
    starFilled_ = enabled && bookmarked;
    Changed(false);
}

void TNavbarModel::setZoom(double level) {
    zoomText_ = TZoomStore::Label(level);
    Changed(false);
}

void TNavbarModel::setProgress(double progress, bool loading) {
    loading_ = loading;
    // While loading, the bar shows at least 0.1 and at most 1: 0.02 gives 0.1 and 1.3 gives 1.0.
    // When not loading it drops to 0.
    progress_ = loading ? std::clamp(progress, 0.1, 1.0) : 0;
    Changed(false);
}

void TNavbarModel::TextEdited(const std::string& text) {
    text_ = text;
    // Only the text is stored and reported here; Changed is not called.
    if (onUrlChange) onUrlChange(this, text);
}

TGoRequest TNavbarModel::Go() {
    TGoRequest r = ClassifyGo(text_);
    if (r.kind == TGoRequest::None) return r;
    // Example: "  vk.com " becomes "vk.com", is put back into the field and reported through
    // onUrlChange, and then goes to onGoUrl.
    if (r.text != text_) {
        // The field shows the trimmed text; like any edit it becomes the tab's address.
        text_ = r.text;
        Changed(true);
        if (onUrlChange) onUrlChange(this, text_);
    }
    if (r.kind == TGoRequest::Search) {
        if (onGoSearch) onGoSearch(this, r.text);
    } else if (onGoUrl) {
        onGoUrl(this, r.text);
    }
    return r;
}

void TNavbarModel::BackClick() {
    if (back_ && onNavigate) onNavigate(this, nbBack);
}

void TNavbarModel::ForwardClick() {
    if (forward_ && onNavigate) onNavigate(this, nbForward);
}

void TNavbarModel::RefreshClick() {
    // One button serves both actions: it sends stop while stop_ is set and refresh otherwise.
    if (refresh_ && onNavigate) onNavigate(this, stop_ ? nbStop : nbRefresh);
}

void TNavbarModel::StarClick() {
    if (starEnabled_ && onAddBookmark) onAddBookmark(this);
}

bool TNavbarModel::FieldClicked() {
    // Returns true once, for the first click after FirstClick was set, and then clears it.
    const bool selectAll = FirstClick;
    FirstClick = false;
    return selectAll;
}

} // namespace zrv
