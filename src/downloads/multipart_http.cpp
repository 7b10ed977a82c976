// The segmented downloader on THttpRequest.
#include "downloads/multipart_http.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zrv {

// ---- TDownloadFile ----

TDownloadFile::TDownloadFile(const std::string& path, bool truncate) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
}

TDownloadFile::~TDownloadFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool TDownloadFile::WriteAt(int64_t offset, const char* data, size_t len) {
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

bool TDownloadFile::Truncate(int64_t length) {
    return ::ftruncate(fd_, length) == 0;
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
    return o;
}

int64_t TMultiPartHttp::received() const {
    if (phase_ == Phase::Stream) return streamReceived_;
    int64_t r = 0;
    for (const auto& p : parts_)
        r += p.st.DataCount;
    return r == 0 ? streamReceived_ : r;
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

int64_t TMultiPartHttp::Remaining(const TDownloadPartState& p, int64_t length) {
    // The last part's end holds the total size: its last byte is length - 1.
    int64_t last = std::min(p.EndOffset, length - 1);
    return std::max<int64_t>(0, last - (p.StartOffset + p.DataCount) + 1);
}

void TMultiPartHttp::StopAll() {
    if (first_) first_->Abort();
    for (auto& p : parts_) {
        if (p.req) p.req->Abort();
        if (p.retry) p.retry->setEnabled(false);
    }
    statsTimer_.setEnabled(false);
    streamRetry_.setEnabled(false);
    phase_ = Phase::Idle;
}

void TMultiPartHttp::Stop() {
    StopAll();
}

void TMultiPartHttp::ClearParts() {
    for (auto& p : parts_)
        if (p.req) graveyard_.push_back(std::move(p.req));
    parts_.clear();
    if (graveyard_.empty()) return;
    auto alive = alive_;
    RunWhenIdle([this, alive] {
        if (*alive) graveyard_.clear();
    });
}

void TMultiPartHttp::BeginRunning() {
    if (!startedOnce_) {
        started_ = std::chrono::steady_clock::now();
        startedOnce_ = true;
    }
    lastSample_ = std::chrono::steady_clock::now();
    lastSampleBytes_ = received();
    speed_ = 0;
    statsTimer_.setEnabled(true);
}

void TMultiPartHttp::Start() {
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
        StartParts();
        return;
    }
    if (writeFailed_) return Finish(mpeWriteError, "the file refused the data");
    if (phase_ == Phase::Stream) {
        if (rc == CURLE_OK) {
            contentLength_ = streamReceived_;
            return Finish(mpeCompleted, "");
        }
        // A broken stream without a length cannot be resumed: fetch it again,
        // after a pause so a server that always breaks it is not hammered.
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
    Finish(mpeCompleted,
           rc != CURLE_OK ? curl_easy_strerror(rc) : "HTTP status " + std::to_string(status));
}

void TMultiPartHttp::StartParts() {
    ClearParts();
    int n = std::max(1, PartCount);
    for (auto& st : SplitParts(contentLength_, n)) {
        Part p;
        p.st = st;
        p.st.URL = partUrl_;
        parts_.push_back(std::move(p));
    }
    phase_ = Phase::Parts;
    if (onShowStats) onShowStats(this);
    if (phase_ != Phase::Parts) return; // the handler stopped us
    for (size_t i = 0; i < parts_.size(); ++i)
        RequestPart(i);
}

void TMultiPartHttp::RequestPart(size_t i) {
    Part& p = parts_[i];
    if (Remaining(p.st, contentLength_) == 0) {
        if (p.req) p.req.reset();
        // A part with nothing left (all of it in the file, or a file smaller
        // than the part count) needs no request.
        bool all = std::all_of(parts_.begin(), parts_.end(), [this](const Part& q) {
            return Remaining(q.st, contentLength_) == 0 && !(q.req && q.req->Running());
        });
        if (all) {
            auto alive = alive_;
            RunWhenIdle([this, alive] {
                if (*alive && phase_ == Phase::Parts) Finish(mpeCompleted, "");
            });
        }
        return;
    }
    if (!p.req) p.req = std::make_unique<THttpRequest>();
    p.wholeFile = false;
    p.gotRange = false;
    p.askedFrom = p.st.StartOffset + p.st.DataCount;
    THttpOptions o = Options(p.st.URL.empty() ? URL : p.st.URL);
    // A single connection starting at 0 asks for the plain file: that is what
    // a server without ranges can give.
    // The last part's end, as the split gives it, lies one past the last byte;
    // servers that refuse such a range (416) would be asked again for ever, so
    // the request stops at the last byte. The state file keeps the split.
    if (!(parts_.size() == 1 && p.askedFrom == 0)) {
        int64_t last =
            contentLength_ > 0 ? std::min(p.st.EndOffset, contentLength_ - 1) : p.st.EndOffset;
        o.range = std::to_string(p.askedFrom) + "-" + std::to_string(last);
    }
    p.req->onHeaders = [this, i](THttpRequest* r) { return PartHeaders(i, r); };
    p.req->onData = [this, i](THttpRequest*, const char* d, size_t n) { return PartData(i, d, n); };
    p.req->onDone = [this, i](THttpRequest*, CURLcode rc, long st) { PartDone(i, rc, st); };
    ++requests_;
    p.req->Start(o);
}

bool TMultiPartHttp::PartHeaders(size_t i, THttpRequest* r) {
    Part& p = parts_[i];
    if (r->status() == 206) {
        int64_t first = 0, last = 0, total = 0;
        std::string cr = r->header("Content-Range");
        // A range other than the one asked for would land at the wrong offset.
        if (!cr.empty() && (!ParseContentRange(cr, first, last, total) || first != p.askedFrom))
            return false;
        p.gotRange = true;
        return true;
    }
    if (r->status() == 200) {
        if (parts_.size() == 1) {
            // The whole file again from its first byte.
            p.st.DataCount = 0;
            p.askedFrom = 0;
            p.gotRange = true;
            return true;
        }
        p.wholeFile = true;
    }
    return false;
}

bool TMultiPartHttp::PartData(size_t i, const char* data, size_t len) {
    Part& p = parts_[i];
    int64_t room = Remaining(p.st, contentLength_);
    // Bytes past the part's end belong to a neighbour (or to nobody): drop them.
    size_t take = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(len)));
    if (take > 0) {
        if (!stream || !stream->WriteAt(p.st.StartOffset + p.st.DataCount, data, take)) {
            writeFailed_ = true;
            return false;
        }
        p.st.DataCount += static_cast<int64_t>(take);
    }
    return Remaining(p.st, contentLength_) > 0;
}

void TMultiPartHttp::PartDone(size_t i, CURLcode rc, long status) {
    if (phase_ != Phase::Parts) return;
    Part& p = parts_[i];
    if (writeFailed_) return Finish(mpeWriteError, "the file refused the data");
    if (p.wholeFile) {
        auto alive = alive_;
        RunWhenIdle([this, alive] {
            if (*alive && phase_ == Phase::Parts && parts_.size() > 1) FallBackToSingle();
        });
        return;
    }
    if (Remaining(p.st, contentLength_) == 0) {
        bool all = std::all_of(parts_.begin(), parts_.end(), [this](const Part& q) {
            return Remaining(q.st, contentLength_) == 0;
        });
        if (all) Finish(mpeCompleted, "");
        return;
    }
    // A range answer that broke off keeps what it wrote; any other answer
    // starts its part over.
    (void)rc;
    (void)status;
    if (!p.gotRange) p.st.DataCount = 0;
    RetryPart(i);
}

void TMultiPartHttp::RetryPart(size_t i) {
    Part& p = parts_[i];
    if (!p.retry) {
        p.retry = std::make_unique<TZrvTimer>(retryDelayMs, false);
        p.retry->onTimer = [this, i](TZrvTimer* t) {
            t->setEnabled(false);
            if (phase_ == Phase::Parts) RequestPart(i);
        };
    }
    p.retry->setInterval(std::max(2u, retryDelayMs));
    p.retry->setEnabled(true);
}

void TMultiPartHttp::FallBackToSingle() {
    // The server ignores ranges: every part would get the whole file. One
    // connection from the first byte gives the file exactly.
    for (auto& p : parts_) {
        if (p.req) p.req->Abort();
        if (p.retry) p.retry->setEnabled(false);
    }
    Part one;
    one.st.StartOffset = 0;
    one.st.EndOffset = contentLength_;
    one.st.URL = partUrl_;
    ClearParts();
    parts_.push_back(std::move(one));
    RequestPart(0);
}

void TMultiPartHttp::Resume() {
    auto st = ReadDownloadStateFile(StateFileName);
    if (!st) return Start();
    StopAll();
    contentLength_ = st->ContentLength;
    partUrl_ = st->Url;
    writeFailed_ = false;
    streamReceived_ = 0;
    ClearParts();
    for (const auto& ps : st->Parts) {
        Part p;
        p.st = ps;
        parts_.push_back(std::move(p));
    }
    phase_ = Phase::Parts;
    BeginRunning();
    for (size_t i = 0; i < parts_.size(); ++i)
        RequestPart(i);
}

void TMultiPartHttp::Pause() {
    if (phase_ != Phase::Parts) {
        // Without parts there is nothing a state file could describe.
        StopAll();
        return Finish(mpeAborted, "stopped before the parts began");
    }
    StopAll();
    TDownloadState st;
    st.Url = URL;
    st.ContentLength = contentLength_;
    st.PartCount = static_cast<int>(parts_.size());
    for (const auto& p : parts_)
        st.Parts.push_back(p.st);
    WriteDownloadStateFile(StateFileName, st);
    Finish(mpePaused, "paused");
}

void TMultiPartHttp::Abort() {
    StopAll();
    Finish(mpeAborted, "aborted");
}

void TMultiPartHttp::Sample() {
    auto now = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(now - lastSample_).count();
    int64_t bytes = received();
    if (ms > 0) speed_ = 8.0 * static_cast<double>(bytes - lastSampleBytes_) / ms;
    lastSample_ = now;
    lastSampleBytes_ = bytes;
    if (onShowStats) onShowStats(this);
}

void TMultiPartHttp::Finish(int error, const std::string& reason) {
    StopAll();
    if (onRequestDone) onRequestDone(this, error, reason);
}

} // namespace zrv
