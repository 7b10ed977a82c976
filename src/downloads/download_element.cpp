// One download of the list.
#include "downloads/download_element.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "core/desktop.h"
#include "core/log.h"
#include "downloads/download_names.h"

namespace zrv {

namespace {

// The file-name label doubles "&" so the toolkit does not take it as a mnemonic.
std::string DoubleAmpersands(const std::string& s) {
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SizeText(int64_t received, int64_t total) {
    std::string s = FormatFixed(static_cast<double>(received) / 1024 / 1024, 6, 2) + " МБ" + " /" +
                    FormatFixed(static_cast<double>(total) / 1024 / 1024, 6, 2) + " МБ";
    size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b);
}

// A row that never got a byte left no file behind; its name is taken again,
// unless something else has taken it meanwhile.
bool ReserveAgain(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

const char* const kSpeedZero = "0,00 КБайт/сек";
const char* const kTimeUnknown = "Осталось: --:--:--";

} // namespace

TDownload_Element::TDownload_Element(std::string name)
    : name_(std::move(name)), timer1_(100, false), timer2_(1000, false) {
    // The fast display: ten times a second is smooth to the eye for a size
    // and a bar, and every change lays out and draws the row on the loop that
    // also reads the downloads (at every frame it cost a fifth of the
    // program's CPU during a fast download).
    timer1_.onTimer = [this](TZrvTimer*) { Timer1Tick(); };
    timer2_.onTimer = [this](TZrvTimer*) { Timer2Tick(); };
    http_.onShowStats = [this](TMultiPartHttp*) { MPHttpShowStats(); };
    http_.onRequestDone = [this](TMultiPartHttp*, int error, const std::string& reason) {
        MPHttpRequestDone(error, reason);
    };
    display_.actionHint = "В очереди";
}

TDownload_Element::~TDownload_Element() {
    *alive_ = false;
    // Closing the program aborts the transfer without a state file.
    http_.Stop();
    CloseStream();
    // A name reserved for a download that never began goes back.
    if (ownsFile_ && !resumable_ && state_ != desCompleted && http_.contentLength() == 0 &&
        http_.received() == 0)
        g_remove(filepath.c_str());
}

void TDownload_Element::Changed() {
    Fire(onDisplayChange);
}

void TDownload_Element::Fire(const TDownloadElementEvent& e) {
    if (!e) return;
    try {
        e(this);
    } catch (...) {
        // A handler's error never reaches the main loop.
        LogInfo(ELogDomain::Downloads,
                "a download's event handler failed: " + std::string(CurrentExceptionText()));
    }
}

void TDownload_Element::SetState(TDownloadElementState s) {
    state_ = s;
    static const char* const kHints[] = {"Идет загрузка", "В очереди", "Остановлен"};
    if (s <= desStopped) display_.actionHint = kHints[s];
}

void TDownload_Element::setDownload(const std::string& u, const std::string& downloadDir,
                                    const std::string& name) {
    tagger.reset();
    // A name reserved earlier and never written goes back.
    if (ownsFile_ && !http_.running() && http_.contentLength() == 0) g_remove(filepath.c_str());
    // Entities can stand for "/" or NUL: clean what they produce too, so the
    // name stays one component inside the folder.
    std::string decoded = SafePathComponent(DecodeHTMLEntities(name));
    filepath = UniqueFilePath(downloadDir, decoded, ownsFile_);
    url = u;
    LblURL = u;
    LblDirectory = downloadDir;
    display_.fileNameCaption = DoubleAmpersands(BaseName(filepath));
    SetState(desQueued);
    Changed();
}

void TDownload_Element::CloseStream() {
    http_.stream = nullptr;
    stream_.reset();
}

void TDownload_Element::start() {
    if (state_ == desDownloading || finished()) return;
    SetState(desDownloading);
    timer1_.setEnabled(true);
    timer2_.setEnabled(true);
    if (hls_ && hls_->paused()) {
        hls_->Resume();
        return Changed();
    }
    try {
        // Only into the file reserved for us: anything else may be the user's.
        if (!ownsFile_) throw std::runtime_error("no file of our own");
        bool resume = http_.contentLength() > 0 || resumable_;
        if (!resume) {
            // The tag goes in front of the audio before it arrives, so that
            // finishing the download rewrites nothing.
            std::string head = tagger ? tagger->LeadingTag() : "";
            head_ = static_cast<int64_t>(head.size());
            stream_ = std::make_unique<TDownloadFile>(filepath, true, head_);
            if (!stream_->WriteHead(head)) throw std::runtime_error("cannot write " + filepath);
        } else {
            stream_ = std::make_unique<TDownloadFile>(filepath, false, head_);
        }
        http_.stream = stream_.get();
        http_.StateFileName = filepath + ".state";
        http_.PartCount = 3;
        http_.URL = url;
        if (resume)
            http_.Resume();
        else
            http_.Start();
    } catch (...) {
        CloseStream();
        setFailed("", CurrentExceptionText());
        Changed();
        GetDesktop().MessageBox("Unable to start download. ");
        return;
    }
    Changed();
}

void TDownload_Element::PauseTransfer() {
    if (state_ != desDownloading) return;
    if (hls_) return hls_->Pause();
    if (http_.contentLength() > 0) {
        http_.Pause();
    } else {
        // Nothing a state file could describe yet: drop the transfer; the next
        // start begins afresh.
        http_.Stop();
        timer2_.setEnabled(false);
    }
    CloseStream();
}

void TDownload_Element::stop() {
    if (state_ == desStopped || finished()) return;
    timer1_.setEnabled(false);
    PauseTransfer();
    SetState(desStopped);
    display_.speedText = kSpeedZero;
    display_.timeText = kTimeUnknown;
    Changed();
    Fire(onDownloadStop);
}

void TDownload_Element::pause() {
    if (state_ == desQueued || finished()) return;
    timer1_.setEnabled(false);
    PauseTransfer();
    SetState(desQueued);
    display_.speedText = kSpeedZero;
    display_.timeText = kTimeUnknown;
    Changed();
    Fire(onDownloadPause);
}

std::string TDownload_Element::TotalSizeText() const {
    return SizeText(Length(), Length());
}

std::string TDownload_Element::ElapsedText() const {
    int64_t s = (hls_ ? hls_->elapsed() : http_.elapsed()).count() / 1000;
    char buf[32];
    // The display wraps at a day.
    std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d", static_cast<int>(s / 3600 % 24),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return buf;
}

void TDownload_Element::Timer1Tick() {
    display_.sizeText = SizeText(Received(), Length());
    display_.speedText = FormatFixed(Speed() / 8, 7, 2) + " КБайт/сек";
    Changed();
}

void TDownload_Element::Timer2Tick() {
    int64_t r = std::llround(Speed()) / 8;
    int64_t k = (Length() - Received()) / 1024;
    int64_t t = r != 0 ? k / r : k;
    t = std::clamp<int64_t>(t, INT32_MIN, INT32_MAX);
    TimeLeftLbl = std::to_string(t);
    display_.timeText = "Осталось: " + SecondsToTimeText(static_cast<int>(t));
    Changed();
}

void TDownload_Element::MPHttpShowStats() {
    int64_t received = http_.received(), length = http_.contentLength();
    // A length of 0 here means "not known yet" (a stream without one).
    if (length > 0 && received > length) {
        http_.Stop();
        CloseStream();
        if (received != 0) {
            SetState(desCompleted);
            display_.timeText = "Прошло: " + ElapsedText();
            display_.sizeText = TotalSizeText();
        }
        timer1_.setEnabled(false);
        timer2_.setEnabled(false);
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%3.0f", http_.percentDone());
    display_.progress = std::atoi(buf);
    Changed();
}

void TDownload_Element::MPHttpRequestDone(int error, const std::string& reason) {
    CloseStream();
    if (TakeHlsPath()) return;
    int64_t received = http_.received(), length = http_.contentLength();
    if (received == length && received != 0) {
        SetState(desCompleted);
        display_.timeText = "Прошло: " + ElapsedText();
        display_.sizeText = TotalSizeText();
        display_.progress = 100;
        g_remove((filepath + ".state").c_str());
        if (tagger) {
            tagger->SetTags(filepath, head_);
            tagger.reset();
        }
    } else if ((received == 0 && length == 0) || error == mpeWriteError || error == mpeFailed) {
        // A file that refuses its bytes, or a server that refuses the file,
        // would otherwise leave the row "downloading" for ever.
        setFailed(reason);
    }
    timer1_.setEnabled(false);
    timer2_.setEnabled(false);
    Changed();
    if (finished()) Fire(onDownloadReady);
}

void TDownload_Element::setFailed(const std::string& reason, const std::string& detail) {
    const std::string& why = detail.empty() ? reason : detail;
    LogInfo(ELogDomain::Downloads,
            "download of " + filepath + " failed: " + (why.empty() ? "nothing was received" : why));
    SetState(desFailed);
    display_.timeText = "Прошло: " + ElapsedText();
    // Why, where the sizes would say nothing useful.
    display_.sizeText = reason.empty() ? TotalSizeText() : "Ошибка: " + reason;
    timer1_.setEnabled(false);
    timer2_.setEnabled(false);
    // A failed row cannot be resumed: what it wrote is of no use to anyone.
    DeleteOwnFiles();
}

void TDownload_Element::DeleteOwnFiles() {
    if (!ownsFile_) return;
    g_remove(filepath.c_str());
    g_remove((filepath + ".state").c_str());
    ownsFile_ = false;
}

TDownloadRecord TDownload_Element::record() const {
    TDownloadRecord r;
    r.url = url;
    r.filepath = filepath;
    r.kind = downloadType;
    r.state = state_ == desDownloading ? desQueued : state_;
    r.head = head_;
    r.progress = display_.progress;
    r.sizeText = display_.sizeText;
    r.timeText = display_.timeText;
    if (tagger) r.tagger = std::make_unique<TDownloadTagger>(*tagger);
    return r;
}

void TDownload_Element::restore(TDownloadRecord r) {
    url = LblURL = r.url;
    filepath = r.filepath;
    LblDirectory = filepath.substr(0, filepath.rfind('/'));
    downloadType = r.kind;
    tagger = std::move(r.tagger);
    display_.fileNameCaption = DoubleAmpersands(BaseName(filepath));
    display_.sizeText = r.sizeText;
    display_.timeText = r.timeText;
    display_.progress = r.progress;
    struct stat st {};
    bool present = ::lstat(filepath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (r.state == desCompleted || r.state == desFailed) {
        SetState(r.state);
        // The finished file is the user's now: the list no longer deletes it.
        if (r.state == desCompleted && !present) display_.sizeText = "Файл удалён";
    } else if (!present && ::lstat((filepath + ".state").c_str(), &st) == 0) {
        // Bytes were there and are gone: a new file would hold only the rest.
        LogInfo(ELogDomain::Downloads, "cannot resume " + filepath + ": the file was deleted");
        SetState(desFailed);
        display_.sizeText = "Ошибка: файл удалён";
    } else if (!present && !ReserveAgain(filepath)) {
        LogInfo(ELogDomain::Downloads, "cannot resume " + filepath + ": the name is taken");
        SetState(desFailed);
        display_.sizeText = "Ошибка: имя файла занято";
    } else {
        ownsFile_ = true;
        resumable_ = true;
        head_ = r.head;
        SetState(r.state == desStopped ? desStopped : desQueued);
    }
    Changed();
}

void TDownload_Element::suspend() {
    if (state_ == desDownloading && http_.contentLength() > 0) {
        http_.WriteState();
        resumable_ = true;
    }
    http_.Stop();
    CloseStream();
    timer1_.setEnabled(false);
    timer2_.setEnabled(false);
}

void TDownload_Element::setHidden(bool hidden) {
    if (display_.hidden == hidden) return;
    display_.hidden = hidden;
    Changed();
}

void TDownload_Element::sSB_ActionClick() {
    switch (state_) {
    case desDownloading:
        stop();
        break;
    case desQueued:
        start();
        break;
    case desStopped:
        pause();
        break;
    default:
        break;
    }
}

void TDownload_Element::sSpeedButton9Click() {
    bool unfinished = !finished();
    if (unfinished) http_.Stop();
    CloseStream();
    hls_.reset(); // takes its unfinished output with it
    if (state_ != desCompleted) DeleteOwnFiles();
    timer1_.setEnabled(false);
    timer2_.setEnabled(false);
    // The list destroys the element here: nothing may touch it afterwards.
    auto remove = onRemove;
    if (remove) remove(this);
}

void TDownload_Element::sSpeedButton10Click() {
    GetDesktop().ShowInFolder(filepath);
}

void TDownload_Element::Image1Click() {
    if (state_ == desCompleted) GetDesktop().OpenFile(filepath);
}

} // namespace zrv
