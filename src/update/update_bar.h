// The update bar's logic: what each updater state shows, the action button, the show flags.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/version.h"
#include "update/updater.h"

namespace zrv {

// The bar's pictures; the download picture exists but is never put on show.
enum class TUpdBarPicture { None, Warning, Wait, New, OK, Download };

// What the action button does in a state.
enum class TUpdBarAction { None, Check, Download, Restart };

// One state of the updater as the bar shows it.
struct TUpdBarDisplay {
    bool pictureChanges = false; // false: the previous picture stays
    TUpdBarPicture picture = TUpdBarPicture::None;
    std::string text;
    std::string button; // empty: the action button is hidden
    TUpdBarAction action = TUpdBarAction::None;
    bool wanted = false;   // the bar asks to be visible
    bool paintNow = false; // the text must reach the screen before the caller blocks
};

inline constexpr const char* kUpdBarCloseHint = "Скрыть панель";

// Separators of the size text.
struct TNumberSeparators {
    std::string thousands;
    std::string decimal;
};
// The current locale's separators; a locale without a thousands separator
// gets "," (or a space where the decimal separator is itself a comma).
TNumberSeparators LocaleSeparators();

// `bytes` in mebibytes with two decimals and thousands separators: "1,234.57".
std::string FormatSizeMB(int64_t bytes, const TNumberSeparators& sep);
// The text shown while the archive comes in. Without a content length
// (`filesize` < 0) no percentage can be given: the megabytes received so far.
std::string DownloadText(uint64_t progress, int64_t filesize, const TNumberSeparators& sep);

// The display of a state; `updater` supplies the offered version and the
// download counters.
TUpdBarDisplay UpdateBarDisplay(const TZrvUpdater& updater, const TNumberSeparators& sep);

class TUpdateBarModel;
using TUpdateBarEvent = std::function<void(TUpdateBarModel* sender)>;

// Follows the updater's two statuses; holds nothing of its own besides the
// show flags and what is on show. The view overrides the hooks.
class TUpdateBarModel {
public:
    TUpdateBarModel() = default;
    virtual ~TUpdateBarModel();
    TUpdateBarModel(const TUpdateBarModel&) = delete;
    TUpdateBarModel& operator=(const TUpdateBarModel&) = delete;

    // Takes the updater (not owned; it must outlive the bar), routes its
    // events here, starts the first check and shows the state.
    void SetUpdater(TZrvUpdater* updater);
    void updCheckDone();
    void updDlDone();
    // The action button: check, download or restart into the updater
    // program, by state. onRestart is raised only when the updater program
    // really started; otherwise the bar shows the failure.
    void BtnTryUpdate2Click();
    void BtnCloseClick();
    void sWebLabel1Click();
    void setNeedShow(bool needshow);

    TZrvUpdater* updater = nullptr;
    bool NeedShow = false;
    bool ManualUpdate = false; // while set the bar always wants to be visible

    TUpdateBarEvent onOpenSite;
    TUpdateBarEvent onNeedShow;
    TUpdateBarEvent onRestart;

    // What is on show now.
    TUpdBarPicture picture() const { return picture_; }
    const std::string& statusText() const { return shown_.text; }
    const std::string& buttonCaption() const { return shown_.button; }
    bool buttonVisible() const { return !shown_.button.empty(); }
    TUpdBarAction action() const { return shown_.action; }

    // Separators of the size text (the locale's unless a test sets others).
    TNumberSeparators separators = LocaleSeparators();

protected:
    // The display changed: the view copies it into its widgets.
    virtual void Shown(bool /*paintNow*/) {}
    // The close button: the view hides itself.
    virtual void HideBar() {}

private:
    TUpdBarDisplay shown_;
    TUpdBarPicture picture_ = TUpdBarPicture::None;

    void ShowState();
    void Raise(const TUpdateBarEvent& ev);
};

} // namespace zrv
