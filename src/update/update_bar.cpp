// The update bar's logic: what each updater state shows, the action button, the show flags.
#include "update/update_bar.h"

#include <algorithm>
#include <clocale>
#include <cstdint>

#include "core/log.h"

namespace zrv {

namespace {

constexpr uint64_t kMB = 1048576;

const char* const kTextNotChecked = "Проверьте Zorvi на наличие обновлений";
const char* const kTextChecking = "Получение последней версии...";
const char* const kTextNewVersion = "Доступна новая версия: ";
const char* const kTextFinishing = "Завершение обновления...";
const char* const kTextDone = "Чтобы завершить обновление, перезапустите Zorvi";
const char* const kTextDownloadError = "Ошибка при загрузке. Попробуйте повторить...";
const char* const kTextUpToDate = "У вас самая новая версия, в обновлении не нуждается";
const char* const kTextCheckError = "Ошибка обновления. Попробуйте повторить позже...";
const char* const kBtnCheck = "Проверить";
const char* const kBtnUpdate = "Обновить";
const char* const kBtnRestart = "Перезапустить";

TUpdBarDisplay Show(TUpdBarPicture pic, std::string text, const char* button, TUpdBarAction act,
                    bool wanted) {
    TUpdBarDisplay d;
    d.pictureChanges = pic != TUpdBarPicture::None;
    d.picture = pic;
    d.text = std::move(text);
    d.button = button ? button : "";
    d.action = button ? act : TUpdBarAction::None;
    d.wanted = wanted;
    return d;
}

// Groups the digits of `n` in threes from the right.
std::string Grouped(uint64_t n, const std::string& sep) {
    std::string digits = std::to_string(n);
    std::string out;
    const size_t len = digits.size();
    for (size_t i = 0; i < len; ++i) {
        if (i > 0 && (len - i) % 3 == 0) out += sep;
        out += digits[i];
    }
    return out;
}

} // namespace

TNumberSeparators LocaleSeparators() {
    const lconv* lc = std::localeconv();
    TNumberSeparators sep;
    sep.decimal = lc && lc->decimal_point && *lc->decimal_point ? lc->decimal_point : ".";
    sep.thousands = lc && lc->thousands_sep ? lc->thousands_sep : "";
    // The "C" locale groups nothing, yet the size is meant to be grouped.
    if (sep.thousands.empty()) sep.thousands = sep.decimal == "," ? " " : ",";
    return sep;
}

std::string FormatSizeMB(int64_t bytes, const TNumberSeparators& sep) {
    const bool negative = bytes < 0;
    // Magnitude without overflow even for INT64_MIN.
    const uint64_t b = negative ? 0 - static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes);
    // Hundredths of a mebibyte, rounded half up; split so nothing overflows.
    uint64_t hundredths = (b / kMB) * 100 + ((b % kMB) * 100 + kMB / 2) / kMB;
    std::string frac = std::to_string(hundredths % 100);
    if (frac.size() < 2) frac.insert(0, 1, '0');
    return (negative ? "-" : "") + Grouped(hundredths / 100, sep.thousands) + sep.decimal + frac;
}

std::string DownloadText(uint64_t progress, int64_t filesize, const TNumberSeparators& sep) {
    const int percent = DownloadPercent(progress, filesize);
    if (percent < 0) {
        const uint64_t got = std::min<uint64_t>(progress, INT64_MAX);
        return "Загрузка (" + FormatSizeMB(static_cast<int64_t>(got), sep) + " МБ)";
    }
    return "Загрузка (" + std::to_string(percent) + "% " + FormatSizeMB(filesize, sep) + " МБ)";
}

TUpdBarDisplay UpdateBarDisplay(const TZrvUpdater& u, const TNumberSeparators& sep) {
    using P = TUpdBarPicture;
    using A = TUpdBarAction;
    switch (u.checkStatus) {
    case ucsNotChecked:
        return Show(P::Warning, kTextNotChecked, kBtnCheck, A::Check, true);
    case ucsChecking:
        return Show(P::Wait, kTextChecking, nullptr, A::None, false);
    case ucsNoNeedUpdate:
        return Show(P::OK, kTextUpToDate, nullptr, A::None, false);
    case ucsError:
        return Show(P::Warning, kTextCheckError, kBtnCheck, A::Check, true);
    case ucsNeedUpdate:
        break;
    }
    switch (u.downloadStatus) {
    case udsNotStated:
        return Show(P::New, kTextNewVersion + VersionToString(u.offeredVersion()), kBtnUpdate,
                    A::Download, true);
    case udsDownloading:
        return Show(P::None, DownloadText(u.downloader->progress, u.downloader->filesize, sep),
                    nullptr, A::None, true);
    case udsFinishing: {
        TUpdBarDisplay d = Show(P::None, kTextFinishing, nullptr, A::None, true);
        d.paintNow = true;
        return d;
    }
    case udsDone:
        return Show(P::None, kTextDone, kBtnRestart, A::Restart, true);
    case udsError:
        break;
    }
    return Show(P::None, kTextDownloadError, kBtnUpdate, A::Download, true);
}

TUpdateBarModel::~TUpdateBarModel() {
    // The updater lives on a moment longer than the bar; nothing of it may
    // call back into a bar that is gone.
    if (updater) {
        updater->onCheckDone = nullptr;
        updater->onDownloadProgress = nullptr;
        updater->onDownloadDone = nullptr;
    }
}

void TUpdateBarModel::SetUpdater(TZrvUpdater* u) {
    updater = u;
    if (!updater) return;
    updater->onCheckDone = [this](TZrvUpdater*) { updCheckDone(); };
    updater->onDownloadProgress = [this](TZrvUpdater*) { updCheckDone(); };
    updater->onDownloadDone = [this](TZrvUpdater*) { updDlDone(); };
    updater->Check();
    ManualUpdate = false;
    NeedShow = false;
    ShowState();
}

void TUpdateBarModel::updCheckDone() {
    ShowState();
}

void TUpdateBarModel::updDlDone() {
    ShowState();
}

void TUpdateBarModel::ShowState() {
    if (!updater) return;
    shown_ = UpdateBarDisplay(*updater, separators);
    if (shown_.pictureChanges) picture_ = shown_.picture;
    // Visible first: a text that must be painted at once needs a bar on screen.
    setNeedShow(shown_.wanted);
    Shown(shown_.paintNow);
}

void TUpdateBarModel::BtnTryUpdate2Click() {
    if (!updater) return;
    switch (UpdateBarDisplay(*updater, separators).action) {
    case TUpdBarAction::Check:
        updater->Check();
        break;
    case TUpdBarAction::Download:
        updater->Download();
        break;
    case TUpdBarAction::Restart:
        // A program that did not start leaves the update in its error state
        // and the window open: closing now would end in nothing.
        if (updater->StartUpdater()) {
            ShowState();
            Raise(onRestart);
            return;
        }
        break;
    case TUpdBarAction::None:
        break;
    }
    ShowState();
}

void TUpdateBarModel::BtnCloseClick() {
    ManualUpdate = false;
    NeedShow = false;
    HideBar();
}

void TUpdateBarModel::sWebLabel1Click() {
    Raise(onOpenSite);
}

void TUpdateBarModel::setNeedShow(bool needshow) {
    if (ManualUpdate) {
        NeedShow = true;
        return;
    }
    NeedShow = needshow;
    Raise(onNeedShow);
}

void TUpdateBarModel::Raise(const TUpdateBarEvent& ev) {
    if (!ev) return;
    try {
        ev(this);
    } catch (...) {
        // The owner's failure stays with the owner.
        LogInfo(ELogDomain::Update,
                std::string("Update bar handler failed: ") + CurrentExceptionText());
    }
}

} // namespace zrv
