// The segmented downloader on THttpRequest.
#include "downloads/multipart_http.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/log.h"

namespace zrv {

// ---- TDownloadFile ----

TDownloadFile::TDownloadFile(const std::string& path, bool truncate, int64_t base) : base_(base) {
    // Never through a symbolic link: the name is ours, what it points to may not be.
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT)
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    if (truncate && !Truncate(0)) {
        ::close(fd_);
        throw std::runtime_error("cannot empty " + path);
    }
}

TDownloadFile::~TDownloadFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool TDownloadFile::WriteRaw(int64_t offset, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = ::pwrite(fd_, data, len, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool TDownloadFile::WriteAt(int64_t offset, const char* data, size_t len) {
    return WriteRaw(base_ + offset, data, len);
}

bool TDownloadFile::WriteHead(const std::string& bytes) {
    return WriteRaw(0, bytes.data(), bytes.size());
}

bool TDownloadFile::Truncate(int64_t length) {
    return ::ftruncate(fd_, base_ + length) == 0;
}

// ---- Content-Range ----

namespace {
bool ReadNumber(const std::string& s, size_t& pos, int64_t& out) {
    size_t start = pos;
    int64_t v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        if (v > (INT64_MAX - 9) / 10) return false;
        v = v * 10 + (s[pos] - '0');
        ++pos;
    }
    out = v;
    return pos > start;
}
} // namespace

bool ParseContentRange(const std::string& value, int64_t& first, int64_t& last, int64_t& total) {
    size_t pos = value.find_first_not_of(" \t");
    if (pos == std::string::npos || value.compare(pos, 6, "bytes ") != 0) return false;
    pos = value.find_first_not_of(' ', pos + 6);
    if (pos == std::string::npos || !ReadNumber(value, pos, first)) return false;
    if (pos >= value.size() || value[pos++] != '-' || !ReadNumber(value, pos, last)) return false;
    if (pos >= value.size() || value[pos++] != '/' || last < first) return false;
    if (pos < value.size() && value[pos] == '*') {
        total = -1;
        ++pos;
    } else if (!ReadNumber(value, pos, total) || total <= last) {
        return false;
    }
    return value.find_first_not_of(" \t", pos) == std::string::npos;
}

// ---- TMultiPartHttp ----

TMultiPartHttp::TMultiPartHttp() {
    statsTimer_.onTimer = [this](TZrvTimer*) { Sample(); };
    streamRetry_.onTimer = [this](TZrvTimer* t) {
        t->setEnabled(false);
        if (phase_ != Phase::First) return;
        ++requests_;
        first_->Start(Options(URL));
    };
}

TMultiPartHttp::~TMultiPartHttp() {
    *alive_ = false;
    StopAll();
}

THttpOptions TMultiPartHttp::Options(const std::string& url) const {
    THttpOptions o = requestOptions;
    o.url = url;
    o.method = "GET";
    // Lengths and ranges count the bytes as sent; they must reach the file unchanged.
    o.decompress = false;
    // A large read per wake-up: with curl's 16 KiB, three fast connections
    // wake the main loop thousands of times a second, and whatever else the
    // loop does (drawing, pages) then holds the data up.
    o.bufferBytes = 512 * 1024;
    return o;
}

int64_t TMultiPartHttp::received() const {
    if (phase_ == Phase::Stream || plan_.empty()) return streamReceived_;
    return plan_.Received();
}

std::chrono::milliseconds TMultiPartHttp::elapsed() const {
    if (!startedOnce_) return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started_);
}

double TMultiPartHttp::percentDone() const {
    if (contentLength_ <= 0) return 0;
    return static_cast<double>(received()) * 100.0 / static_cast<double>(contentLength_);
}

namespace {
// Why a transfer failed, in the row's words: short and in the user's language.
std::string Why(CURLcode rc, long status) {
    if (rc == CURLE_OK || status >= 400) return "сервер ответил " + std::to_string(status);
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "сервер не найден";
    case CURLE_OPERATION_TIMEDOUT: return "сервер не отвечает";
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return "неверный адрес";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION: return "ошибка защищённого соединения";
    default: return "нет связи с сервером";
    }
}

// The same for the log, with libcurl's own words beside it.
std::string WhyInDetail(CURLcode rc, long status) {
    std::string why = Why(rc, status);
    if (rc != CURLE_OK && status < 400) why += std::string(" (") + curl_easy_strerror(rc) + ")";
    return why;
}

// A transfer given up on: the log keeps libcurl's words, the row gets ours.
std::string GiveUp(const std::string& url, CURLcode rc, long status) {
    LogInfo(ELogDomain::Downloads, url + " given up: " + WhyInDetail(rc, status));
    return Why(rc, status);
}
} // namespace

void TMultiPartHttp::StopAll() {
    if (first_) first_->Abort();
    for (auto& c : conns_) {
        if (c.req) c.req->Abort();
        if (c.retry) c.retry->setEnabled(false);
    }
    statsTimer_.setEnabled(false);
    streamRetry_.setEnabled(false);
    restartPending_ = false;
    phase_ = Phase::Idle;
}

void TMultiPartHttp::Stop() {
    StopAll();
}

void TMultiPartHttp::Later(void (TMultiPartHttp::*step)()) {
    auto alive = alive_;
    RunWhenIdle([this, alive, step] {
        if (*alive && phase_ == Phase::Parts) (this->*step)();
    });
}

void TMultiPartHttp::ClearParts() {
    for (auto& c : conns_)
        if (c.req) graveyard_.push_back(std::move(c.req));
    conns_.clear();
    ++partSet_;
    plan_ = TDownloadParts();
    if (graveyard_.empty()) return;
    auto alive = alive_;
    RunWhenIdle([this, alive] {
        if (*alive) graveyard_.clear();
    });
}

void TMultiPartHttp::UseParts(TDownloadParts plan) {
    ClearParts();
    plan_ = std::move(plan);
    conns_.resize(plan_.size());
}

void TMultiPartHttp::BeginRunning() {
    if (!startedOnce_) {
        started_ = std::chrono::steady_clock::now();
        startedOnce_ = true;
    }
    speed_.Restart(received());
    statsTimer_.setEnabled(true);
}

void TMultiPartHttp::Start() {
    restarts_ = 0;
    StartOver();
}

void TMultiPartHttp::StartOver() {
    StopAll();
    ClearParts();
    contentLength_ = 0;
    streamReceived_ = 0;
    firstHasLength_ = false;
    writeFailed_ = false;
    startedOnce_ = false;
    partUrl_ = URL;
    if (stream) stream->Truncate(0);

    if (!first_) first_ = std::make_unique<THttpRequest>();
    first_->onHeaders = [this](THttpRequest* r) {
        if (r->status() != 200) return false;
        partUrl_ = r->effectiveUrl();
        if (r->contentLength() > 0) {
            contentLength_ = r->contentLength();
            firstHasLength_ = true;
            return false; // its body is fetched by the parts
        }
        // No length (a chunked answer): this request is the whole download.
        phase_ = Phase::Stream;
        return true;
    };
    first_->onData = [this](THttpRequest*, const char* data, size_t len) {
        if (!stream || !stream->WriteAt(streamReceived_, data, len)) {
            writeFailed_ = true;
            return false;
        }
        streamReceived_ += static_cast<int64_t>(len);
        return true;
    };
    first_->onDone = [this](THttpRequest*, CURLcode rc, long status) { FirstDone(rc, status); };
    phase_ = Phase::First;
    BeginRunning();
    ++requests_;
    first_->Start(Options(URL));
}

void TMultiPartHttp::FirstDone(CURLcode rc, long status) {
    if (firstHasLength_) {
        UseParts(TDownloadParts::Split(contentLength_, PartCount, partUrl_));
        phase_ = Phase::Parts;
        if (onShowStats) onShowStats(this);
        if (phase_ != Phase::Parts) return; // the handler stopped us
        return RequestParts();
    }
    if (writeFailed_) return Finish(mpeWriteError, "не удалось записать файл");
    if (phase_ == Phase::Stream) {
        if (rc == CURLE_OK) {
            contentLength_ = streamReceived_;
            return Finish(mpeCompleted, "");
        }
        // A broken stream without a length cannot be resumed: fetch it again,
        // after a pause so a server that always breaks it is not hammered.
        LogInfo(ELogDomain::Downloads, "stream of " + URL + " broke off (" + WhyInDetail(rc, status) +
                                           "), fetching it again from the start");
        streamReceived_ = 0;
        if (stream) stream->Truncate(0);
        phase_ = Phase::First;
        statsTimer_.setEnabled(true);
        streamRetry_.setInterval(std::max(2u, retryDelayMs));
        streamRetry_.setEnabled(true);
        return;
    }
    // No success at all: the owner sees a transfer that received nothing.
    contentLength_ = 0;
    streamReceived_ = 0;
    Finish(mpeFailed, GiveUp(URL, rc, status));
}

void TMultiPartHttp::FinishIfComplete() {
    if (plan_.Complete()) Finish(mpeCompleted, "");
}

void TMultiPartHttp::RequestParts() {
    for (size_t i = 0; i < conns_.size() && phase_ == Phase::Parts; ++i)
        RequestPart(i);
}

void TMultiPartHttp::RequestPart(size_t i) {
    Conn& c = conns_[i];
    if (plan_.Remaining(i) == 0) {
        // A part with nothing left (all of it in the file, or a file smaller
        // than the part count) needs no request.
        if (c.req) c.req.reset();
        if (plan_.Complete()) Later(&TMultiPartHttp::FinishIfComplete);
        return;
    }
    if (!c.req) c.req = std::make_unique<THttpRequest>();
    c.wholeFile = c.gotRange = c.refused = c.changed = false;
    c.askedFrom = plan_.NextByte(i);
    c.countAtStart = plan_[i].DataCount;
    THttpOptions o = Options(plan_[i].URL.empty() ? URL : plan_[i].URL);
    // A single connection starting at 0 asks for the plain file: that is what
    // a server without ranges can give. Ranges stop at the file's last byte
    // (the last part's end in the split lies one past it, which some servers
    // refuse with 416).
    if (!(conns_.size() == 1 && c.askedFrom == 0)) o.range = plan_.Range(i);
    const uint64_t set = partSet_;
    c.req->onHeaders = [this, set, i](THttpRequest* r) {
        return Current(set, i) && PartHeaders(i, r);
    };
    c.req->onData = [this, set, i](THttpRequest*, const char* d, size_t n) {
        return Current(set, i) && PartData(i, d, n);
    };
    c.req->onDone = [this, set, i](THttpRequest*, CURLcode rc, long st) {
        if (Current(set, i)) PartDone(i, rc, st);
    };
    ++requests_;
    c.req->Start(o);
}

bool TMultiPartHttp::PartHeaders(size_t i, THttpRequest* r) {
    Conn& c = conns_[i];
    long status = r->status();
    if (status == 206) {
        int64_t first = 0, last = 0, total = 0;
        std::string cr = r->header("Content-Range");
        if (!cr.empty()) {
            // A range other than the one asked for would land at the wrong offset.
            if (!ParseContentRange(cr, first, last, total) || first != c.askedFrom) return false;
            // Another total: the file changed since we learned its length, and
            // the bytes in our file belong to the old one.
            if (total >= 0 && total != contentLength_) {
                c.changed = true;
                return false;
            }
        }
        c.gotRange = true;
        return true;
    }
    if (status == 200) {
        if (conns_.size() == 1) {
            // The whole file again from its first byte.
            plan_.Record(i, -plan_[i].DataCount);
            c.askedFrom = 0;
            c.countAtStart = 0;
            c.gotRange = true;
            return true;
        }
        c.wholeFile = true;
    }
    // 416: our range lies outside the file, which therefore changed.
    if (status == 416)
        c.changed = true;
    else if (status >= 400 && status < 500)
        c.refused = true;
    return false;
}

bool TMultiPartHttp::PartData(size_t i, const char* data, size_t len) {
    // Bytes past the part's end belong to a neighbour (or to nobody): drop them.
    size_t take = plan_.Fit(i, len);
    if (take > 0) {
        if (!stream || !stream->WriteAt(plan_.NextByte(i), data, take)) {
            writeFailed_ = true;
            return false;
        }
        plan_.Record(i, static_cast<int64_t>(take));
    }
    return plan_.Remaining(i) > 0;
}

void TMultiPartHttp::PartDone(size_t i, CURLcode rc, long status) {
    if (phase_ != Phase::Parts) return;
    Conn& c = conns_[i];
    if (writeFailed_) return Finish(mpeWriteError, "не удалось записать файл");
    if (c.wholeFile) {
        if (conns_.size() > 1) Later(&TMultiPartHttp::FallBackToSingle);
        return;
    }
    if (restartPending_) return;
    if (c.changed) {
        // A server that changes the file at every try never gives one file; stop asking.
        if (++restarts_ > 2) return Finish(mpeFailed, "файл на сервере меняется");
        LogInfo(ELogDomain::Downloads,
                URL + " changed its length on the server: the download starts over");
        restartPending_ = true;
        auto alive = alive_;
        RunWhenIdle([this, alive] {
            if (*alive && phase_ == Phase::Parts && restartPending_) StartOver();
        });
        return;
    }
    // A client error will not go away by asking again.
    if (c.refused) return Finish(mpeFailed, Why(CURLE_OK, status));
    if (plan_.Remaining(i) == 0) {
        if (plan_.Complete()) Finish(mpeCompleted, "");
        return;
    }
    // Whatever the try wrote stays: the next one asks from where it broke off.
    if (plan_[i].DataCount > c.countAtStart)
        c.failures = 0;
    else if (++c.failures >= std::max(1, maxTries))
        return Finish(mpeFailed, GiveUp(URL, rc, status));
    LogInfo(ELogDomain::Downloads,
            "part " + std::to_string(i + 1) + " of " + URL + " broke off (" + WhyInDetail(rc, status) +
                "), asking again; tries without a byte: " + std::to_string(c.failures));
    RetryPart(i);
}

void TMultiPartHttp::RetryPart(size_t i) {
    Conn& c = conns_[i];
    if (!c.retry) {
        c.retry = std::make_unique<TZrvTimer>(retryDelayMs, false);
        c.retry->onTimer = [this, set = partSet_, i](TZrvTimer* t) {
            t->setEnabled(false);
            if (phase_ == Phase::Parts && Current(set, i)) RequestPart(i);
        };
    }
    c.retry->setInterval(std::max(2u, retryDelayMs));
    c.retry->setEnabled(true);
}

void TMultiPartHttp::FallBackToSingle() {
    // The server ignores ranges: every part would get the whole file. One
    // connection from the first byte gives the file exactly. Every part that
    // got the whole file asks for this; the first one does it.
    if (conns_.size() == 1) return;
    LogDebug(ELogDomain::Downloads, partUrl_ + " ignores ranges: one connection instead");
    for (auto& c : conns_) {
        if (c.req) c.req->Abort();
        if (c.retry) c.retry->setEnabled(false);
    }
    UseParts(TDownloadParts::Split(contentLength_, 1, partUrl_));
    RequestPart(0);
}

void TMultiPartHttp::Resume() {
    auto st = ReadDownloadStateFile(StateFileName);
    TDownloadParts plan = st ? TDownloadParts::FromState(*st) : TDownloadParts();
    if (plan.empty()) {
        LogInfo(ELogDomain::Downloads, "state file " + StateFileName +
                                           " is missing or does not describe the file: " + URL +
                                           " starts afresh");
        return Start();
    }
    StopAll();
    restarts_ = 0;
    contentLength_ = plan.length();
    partUrl_ = st->Url;
    writeFailed_ = false;
    streamReceived_ = 0;
    UseParts(std::move(plan));
    phase_ = Phase::Parts;
    BeginRunning();
    RequestParts();
}

void TMultiPartHttp::Pause() {
    if (phase_ != Phase::Parts) {
        // Without parts there is nothing a state file could describe.
        StopAll();
        return Finish(mpeAborted, "stopped before the parts began");
    }
    StopAll();
    WriteState();
    Finish(mpePaused, "paused");
}

bool TMultiPartHttp::WriteState() {
    if (plan_.empty()) return false;
    return WriteDownloadStateFile(StateFileName, plan_.ToState(URL));
}

void TMultiPartHttp::Abort() {
    StopAll();
    Finish(mpeAborted, "aborted");
}

void TMultiPartHttp::Sample() {
    speed_.Sample(received());
    if (onShowStats) onShowStats(this);
}

void TMultiPartHttp::Finish(int error, const std::string& reason) {
    StopAll();
    if (onRequestDone) onRequestDone(this, error, reason);
}

} // namespace zrv
