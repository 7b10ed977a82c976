// The navigation bar's rules: what its buttons show and which request a click or Enter makes.
#pragma once

#include <functional>
#include <string>

namespace zrv {

enum TNavButtons { nbBack, nbForward, nbStop, nbRefresh };

class TNavbarModel;
using TNavbarUrlEvent = std::function<void(TNavbarModel* sender, const std::string& url)>;
using TNavbarNavigateEvent = std::function<void(TNavbarModel* sender, TNavButtons button)>;
using TNavbarEvent = std::function<void(TNavbarModel* sender)>;

// Images of the bar's one image list.
enum TNavbarImage { niRefresh = 0, niStop = 1, niStarEmpty = 2, niStarFilled = 3 };

// What the address field's text asks for when the user presses Enter.
struct TGoRequest {
    enum Kind { None, Url, Search } kind = None;
    std::string text; // trimmed; written back into the field
};
// Trims blanks; a text with a space or without a dot is a search, anything
// else an address taken as it stands (no scheme is added).
TGoRequest ClassifyGo(const std::string& fieldText);

// The bar without its widgets: button states, the address text and the
// events. The view derives from it, shows the state in Changed() and turns
// clicks into the calls below.
class TNavbarModel {
public:
    TNavbarModel() = default;
    virtual ~TNavbarModel() = default;
    TNavbarModel(const TNavbarModel&) = delete;
    TNavbarModel& operator=(const TNavbarModel&) = delete;

    // The tab manager's calls.
    void setBrowserStatus(bool canBack, bool canForw, bool isLoading, bool enabled);
    void setUrl(const std::string& url); // no onUrlChange
    void setBookmarkStatus(bool enabled, bool bookmarked);
    void setZoom(double level);
    void setProgress(double progress, bool loading);

    // The state the view shows.
    bool BackEnabled() const { return back_; }
    bool ForwardEnabled() const { return forward_; }
    bool RefreshEnabled() const { return refresh_; }
    TNavbarImage RefreshImage() const { return stop_ ? niStop : niRefresh; }
    bool StarEnabled() const { return starEnabled_; }
    TNavbarImage StarImage() const { return starFilled_ ? niStarFilled : niStarEmpty; }
    const std::string& Text() const { return text_; }
    // "125 %" while the page is zoomed, "" at its own size.
    const std::string& ZoomText() const { return zoomText_; }
    // The load progress bar: shown only while loading, and never empty
    // then, so a load that has just started is visible at once.
    bool ProgressVisible() const { return loading_; }
    double Progress() const { return progress_; }

    // What the user does.
    void TextEdited(const std::string& text); // raises onUrlChange
    // Enter or the go button; returns what was raised.
    TGoRequest Go();
    void BackClick();
    void ForwardClick();
    void RefreshClick();
    void StarClick();
    // A click into the address field: true when it should select everything.
    bool FieldClicked();
    void PointerLeftBar() { FirstClick = true; }

    bool FirstClick = true;

    TNavbarUrlEvent onUrlChange;
    TNavbarUrlEvent onGoUrl;
    TNavbarUrlEvent onGoSearch;
    TNavbarNavigateEvent onNavigate;
    TNavbarEvent onAddBookmark;

protected:
    // The view refreshes its widgets; `textToo` when the field's text changed
    // from outside (setUrl, the trimming of Go).
    virtual void Changed(bool textToo) { (void)textToo; }

private:
    bool back_ = false, forward_ = false, refresh_ = true, stop_ = false;
    bool starEnabled_ = true, starFilled_ = false;
    std::string text_;
    std::string zoomText_;
    bool loading_ = false;
    double progress_ = 0;
};

} // namespace zrv
