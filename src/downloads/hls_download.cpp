// The HLS track downloader on THttpRequest and OpenSSL.
#include "downloads/hls_download.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/log.h"

namespace zrv {

namespace {

// Example: a 404 refused in its headers arrives as a failed rc with status 404 and gives "HTTP
// 404". A connection failure has status 0 and gives curl's own text. So does a 200 answer cut off
// mid-body, since status 200 is excluded from the second test.
std::string StatusText(CURLcode rc, long status) {
    // A refused answer is aborted in its headers: the status says more than the abort.
    if (rc == CURLE_OK || (status != 0 && status != 200)) return "HTTP " + std::to_string(status);
    return curl_easy_strerror(rc);
}

// Master playlists point at media playlists; more than this is a loop.
constexpr int kMaxPlaylistDepth = 3;
// 4 << 20 is 4194304 bytes. The cap covers playlists and key files, which Fetch takes with segment
// -1; segment bodies have no cap.
constexpr int64_t kMaxPlaylistBytes = 4 << 20;

} // namespace

// Input that is empty or not a whole number of 16-byte blocks is refused before any OpenSSL
// context is made.
bool DecryptHlsSegment(const std::string& key, const std::array<uint8_t, 16>& iv,
                       const std::string& in, std::string& out) {
    if (key.size() != 16 || in.size() % 16 != 0 || in.empty()) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return false;
    // DecryptUpdate may write up to one block more than it reads, hence the 16 spare bytes.
    // DecryptFinal then checks and strips the padding, so n1 + n2 is the plaintext length.
    // Example: 32 input bytes ending in 5 bytes of padding give 27.
    out.resize(in.size() + 16);
    int n1 = 0, n2 = 0;
    // The && chain runs each step only while the previous one returned 1; the context is freed on
    // either outcome.
    bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), iv.data()) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                          reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<int>(in.size())) == 1 &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // On failure `out` is emptied rather than left holding part of the plaintext.
    out.resize(ok ? static_cast<size_t>(n1 + n2) : 0);
    return ok;
}

// The checks run in a fixed order and the first that fails names the reason: live list,
// unsupported tag, no segments, then each segment's key.
std::string HlsMediaRefusal(const THlsPlaylist& list) {
    // A live list grows while it is read: there is no whole track in it.
    if (!list.ended) return "Прямая трансляция: её нельзя загрузить файлом";
    if (!list.unsupported.empty()) return "Плейлист не поддерживается: " + list.unsupported;
    if (list.segments.empty()) return "В плейлисте нет сегментов";
    for (const auto& s : list.segments) {
        if (s.key.method == "NONE") continue;
        if (s.key.method != "AES-128") return "Шифрование " + s.key.method + " не поддерживается";
        if (s.key.uri.empty()) return "В плейлисте нет адреса ключа";
    }
    return "";
}

// Works synchronously, one blocking request per playlist, following masters as OnPlaylist does. It
// returns "" once a media playlist passes HlsMediaRefusal.
std::string HlsAddressRefusal(const std::string& url, long timeoutSec) {
    std::string address = url;
    // depth runs from 0 to 3, so at most four playlists are fetched. A fourth master in a row ends
    // the loop with the message below.
    for (int depth = 0; depth <= kMaxPlaylistDepth; ++depth) {
        THttpRequest r;
        std::string body;
        r.onData = [&body](THttpRequest*, const char* d, size_t n) {
            body.append(d, n);
            // Returning false once the body passes the cap makes the transfer abort, which then
            // fails the rc check below.
            return static_cast<int64_t>(body.size()) <= kMaxPlaylistBytes;
        };
        THttpOptions o;
        o.url = address;
        // Both timeouts get the same value, clamped to at least 1 second so a zero or negative
        // timeoutSec still bounds the wait.
        o.connectTimeoutSec = o.totalTimeoutSec = std::max(1L, timeoutSec);
        CURLcode rc = r.Perform(o);
        if (rc != CURLE_OK || r.status() != 200)
            return "Плейлист недоступен: " + StatusText(rc, r.status());
        THlsPlaylist list;
        std::string error;
        // Relative addresses are resolved against the address after redirects when the request
        // reports one.
        if (!ParseHlsPlaylist(body, r.effectiveUrl().empty() ? address : r.effectiveUrl(), list,
                              error))
            return "Это не плейлист HLS";
        if (!list.master) return HlsMediaRefusal(list);
        address = list.AudioPlaylistUri();
        if (address.empty()) return "В плейлисте нет потока звука";
    }
    return "Плейлисты ссылаются друг на друга";
}

// Bytes 15 down to 8 take the sequence from its low byte up; bytes 0 to 7 stay zero. Example:
// sequence 0x0102 sets iv[14] = 0x01 and iv[15] = 0x02.
std::array<uint8_t, 16> SequenceIv(uint64_t sequence) {
    std::array<uint8_t, 16> iv{};
    for (int i = 15; i >= 8; --i, sequence >>= 8)
        iv[i] = static_cast<uint8_t>(sequence & 0xFF);
    return iv;
}

std::array<uint8_t, 16> SegmentIv(const THlsSegment& segment) {
    return segment.key.hasIv ? segment.key.iv : SequenceIv(segment.sequence);
}

THlsDownload::THlsDownload() {
    statsTimer_.onTimer = [this](TZrvTimer*) { Sample(); };
    // The retry timer fires once per arming: it turns itself off and re-enters whichever stage set
    // it.
    retryTimer_.onTimer = [this](TZrvTimer* t) {
        t->setEnabled(false);
        if (phase_ == Phase::Keys) FetchKeys();
        if (phase_ == Phase::Segments) Pump();
    };
}

THlsDownload::~THlsDownload() {
    *alive_ = false;
    // Read before Stop, which closes fd_ and sets the phase to Idle. After Succeed or Fail both
    // tests are already false, so a finished file is kept.
    bool unfinished = fd_ >= 0 || paused();
    Stop();
    // An unfinished output cannot be carried on in another run: do not leave it lying about.
    if (unfinished) g_remove(OutputPath.c_str());
}

// ---- transfers ----

THlsDownload::Job* THlsDownload::Fetch(const std::string& url, int segment,
                                       std::function<void(Job*, CURLcode, long)> done) {
    auto job = std::make_unique<Job>();
    job->req = std::make_unique<THttpRequest>();
    job->segment = segment;
    Job* j = job.get();
    // Playlists and keys (segment -1) are capped at kMaxPlaylistBytes; returning false from onData
    // aborts the transfer.
    int64_t limit = segment < 0 ? kMaxPlaylistBytes : INT64_MAX;
    // A non-200 answer is refused at its headers, so an error page never lands in body.
    j->req->onHeaders = [](THttpRequest* r) { return r->status() == 200; };
    j->req->onData = [j, limit](THttpRequest*, const char* d, size_t n) {
        if (static_cast<int64_t>(j->body.size() + n) > limit) return false;
        j->body.append(d, n);
        return true;
    };
    j->req->onDone = [j, done](THttpRequest*, CURLcode rc, long status) { done(j, rc, status); };
    THttpOptions o = requestOptions;
    o.url = url;
    o.method = "GET";
    // The job is owned by jobs_ before the request starts. The returned pointer stays valid until
    // Release.
    jobs_.push_back(std::move(job));
    j->req->Start(o);
    return j;
}

// Callers move body out first, because erasing the Job destroys it. An unknown pointer is ignored.
void THlsDownload::Release(Job* job) {
    auto it = std::find_if(jobs_.begin(), jobs_.end(), [job](auto& p) { return p.get() == job; });
    if (it == jobs_.end()) return;
    // The request may be the one whose callback is on the stack: free it later.
    (*it)->req->Abort();
    graveyard_.push_back(std::move((*it)->req));
    jobs_.erase(it);
    // The closure holds its own copy of the shared flag, so it can tell whether this object still
    // exists when it runs.
    auto alive = alive_;
    RunWhenIdle([this, alive] {
        if (*alive) graveyard_.clear();
    });
}

void THlsDownload::AbortJobs() {
    // Release erases from jobs_, so taking the back each time empties it.
    while (!jobs_.empty())
        Release(jobs_.back().get());
    // Segments in flight go back to Pending with their attempts and retryAt kept. Fetched and
    // Written segments stay as they are, which is what lets Resume continue.
    for (auto& s : segs_) {
        s.job = nullptr;
        if (s.state == SegState::Fetching) s.state = SegState::Pending;
    }
    retryTimer_.setEnabled(false);
}

bool THlsDownload::Retryable(CURLcode rc, long status) const {
    // Only transport failures with no status and 5xx answers are retried. A 404 is not, nor a 200
    // whose body broke off (rc failed, status 200).
    return (rc != CURLE_OK && status == 0) || status >= 500;
}

// ---- the run ----

void THlsDownload::Start(const std::string& url, const std::string& text) {
    // Aborts any earlier run, then resets every per-run field, including a fresh demuxer, before
    // the output is opened.
    Stop();
    list_ = THlsPlaylist();
    segs_.clear();
    keys_.clear();
    nextWrite_ = 0;
    playlistDepth_ = 0;
    keyAttempts_ = 0;
    demux_ = TTsDemuxer();
    written_ = doneBytes_ = 0;
    doneDuration_ = 0;
    speed_.Restart(0);
    started_ = std::chrono::steady_clock::now();
    // The owner reserved OutputPath for us; a link put in its place is not followed.
    fd_ = ::open(OutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) return Fail("Не удалось создать файл");
    statsTimer_.setEnabled(true);
    // Given text is parsed at once with `url` as its base; nothing is fetched for it.
    if (text.empty())
        FetchPlaylist(url);
    else
        OnPlaylist(url, text);
}

void THlsDownload::FetchPlaylist(const std::string& url) {
    phase_ = Phase::Playlist;
    // Kept for Resume, and as the base address when the request reports no effective URL.
    playlistUrl_ = url;
    Fetch(url, -1, [this](Job* j, CURLcode rc, long status) {
        // Body and effective URL are copied out before Release destroys the job and moves its
        // request away.
        std::string body = std::move(j->body);
        std::string effective = j->req->effectiveUrl();
        Release(j);
        if (rc != CURLE_OK || status != 200)
            return Fail("Плейлист недоступен: " + StatusText(rc, status));
        OnPlaylist(effective.empty() ? playlistUrl_ : effective, body);
    });
}

void THlsDownload::OnPlaylist(const std::string& url, const std::string& text) {
    std::string error;
    if (!ParseHlsPlaylist(text, url, list_, error)) return Fail("Это не плейлист HLS");
    if (list_.master) {
        std::string next = list_.AudioPlaylistUri();
        if (next.empty()) return Fail("В плейлисте нет потока звука");
        if (++playlistDepth_ > kMaxPlaylistDepth) return Fail("Плейлисты ссылаются друг на друга");
        return FetchPlaylist(next);
    }
    std::string refusal = HlsMediaRefusal(list_);
    if (!refusal.empty()) return Fail(refusal);
    for (const auto& s : list_.segments)
        if (s.key.method == "AES-128") keys_[s.key.uri];
    segs_.assign(list_.segments.size(), Seg());
    phase_ = Phase::Keys;
    FetchKeys();
}

void THlsDownload::FetchKeys() {
    // Keys are fetched one at a time in address order. Each success re-enters here for the next
    // empty entry; none left moves the run to the segments.
    auto missing =
        std::find_if(keys_.begin(), keys_.end(), [](auto& k) { return k.second.empty(); });
    if (missing == keys_.end()) {
        phase_ = Phase::Segments;
        return Pump();
    }
    std::string uri = missing->first;
    Fetch(uri, -1, [this, uri](Job* j, CURLcode rc, long status) {
        std::string body = std::move(j->body);
        Release(j);
        if (rc == CURLE_OK && status == 200 && body.size() == 16) {
            keys_[uri] = body;
            // The counter restarts per key. With Attempts = 3, the third failed try of one key
            // fails the download.
            keyAttempts_ = 0;
            return FetchKeys();
        }
        // A 200 answer of the wrong length is final and not retried.
        if (rc == CURLE_OK && status == 200)
            return Fail("Ключ шифрования неверной длины: " + std::to_string(body.size()));
        if (Retryable(rc, status) && ++keyAttempts_ < Attempts) {
            retryTimer_.setInterval(std::max(2u, retryDelayMs));
            return retryTimer_.setEnabled(true);
        }
        Fail("Ключ шифрования недоступен: " + StatusText(rc, status));
    });
}

void THlsDownload::Pump() {
    if (phase_ != Phase::Segments) return;
    int busy = 0;
    for (auto& s : segs_)
        busy += s.state == SegState::Fetching;
    const auto now = std::chrono::steady_clock::now();
    // Scanning starts at nextWrite_, since earlier segments are written already. Example: Parallel
    // 3, one segment in flight, the next fetched, the one after waiting out retryAt: the next two
    // Pending ones start. Parallel below 1 counts as 1.
    for (size_t i = nextWrite_; i < segs_.size() && busy < std::max(1, Parallel); ++i) {
        Seg& s = segs_[i];
        if (s.state != SegState::Pending || now < s.retryAt) continue;
        s.state = SegState::Fetching;
        ++busy;
        int idx = static_cast<int>(i);
        s.job = Fetch(list_.segments[i].uri, idx, [this, idx](Job* j, CURLcode rc, long status) {
            OnSegment(idx, j, rc, status);
        });
    }
}

void THlsDownload::OnSegment(int i, Job* job, CURLcode rc, long status) {
    Seg& s = segs_[static_cast<size_t>(i)];
    // Moved out before Release, which destroys the job.
    std::string body = std::move(job->body);
    s.job = nullptr;
    Release(job);
    if (rc != CURLE_OK || status != 200) {
        s.state = SegState::Pending;
        if (Retryable(rc, status) && ++s.attempts < Attempts) {
            LogInfo(ELogDomain::Downloads, "HLS segment " + std::to_string(i + 1) + " failed (" +
                                               StatusText(rc, status) + "), asking again");
            // The others carry on; this one waits, so a struggling server is not hammered.
            s.retryAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryDelayMs);
            retryTimer_.setInterval(std::max(2u, retryDelayMs));
            // The timer calls Pump again after the delay even if no other transfer finishes to do
            // so.
            retryTimer_.setEnabled(true);
            return Pump();
        }
        return Fail("Сегмент " + std::to_string(i + 1) + " недоступен: " + StatusText(rc, status));
    }
    const THlsSegment& seg = list_.segments[static_cast<size_t>(i)];
    // bytes and doneBytes_ count the body as received, before decryption; received() and
    // contentLength() are built on them.
    s.bytes = static_cast<int64_t>(body.size());
    doneBytes_ += s.bytes;
    doneDuration_ += seg.duration;
    if (seg.key.method == "AES-128") {
        // The key is present: OnPlaylist collected every AES-128 address and the segment stage
        // starts only once all are filled.
        if (!DecryptHlsSegment(keys_[seg.key.uri], SegmentIv(seg), body, s.data))
            return Fail("Сегмент " + std::to_string(i + 1) + " не расшифровывается");
    } else {
        s.data = std::move(body);
    }
    s.state = SegState::Fetched;
    // False means Flush has already called Fail, so nothing more may be done here.
    if (!Flush()) return;
    if (nextWrite_ == segs_.size()) return Succeed();
    Pump();
}

// Writes the segments that are in, in order, as far as the first missing one.
bool THlsDownload::Flush() {
    std::string audio;
    // One demuxer takes every segment in playlist order, whatever order they arrived in. Segments
    // fetched past a gap keep their data in memory until the gap fills.
    while (nextWrite_ < segs_.size() && segs_[nextWrite_].state == SegState::Fetched) {
        Seg& s = segs_[nextWrite_];
        audio.clear();
        if (!demux_.Feed(s.data.data(), s.data.size(), audio)) {
            Fail("Сегмент " + std::to_string(nextWrite_ + 1) +
                 " не разбирается: " + demux_.error());
            return false;
        }
        // Swapping with a temporary releases the buffer's memory; clear() would keep its capacity.
        std::string().swap(s.data);
        s.state = SegState::Written;
        ++nextWrite_;
        for (size_t off = 0; off < audio.size();) {
            ssize_t n = ::write(fd_, audio.data() + off, audio.size() - off);
            // Short writes and EINTR are resumed; a zero return or any other error fails the
            // download.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                Fail("Не удалось записать файл");
                return false;
            }
            off += static_cast<size_t>(n);
        }
        written_ += static_cast<int64_t>(audio.size());
    }
    return true;
}

void THlsDownload::Pause() {
    if (!running()) return;
    // Dropped transfers lose their partial bodies and are fetched again from the start on Resume.
    AbortJobs();
    statsTimer_.setEnabled(false);
    pausedIn_ = phase_;
    phase_ = Phase::Paused;
    // After AbortJobs, received() counts finished segments only, so the meter restarts from that
    // figure.
    speed_.Restart(received());
}

void THlsDownload::Resume() {
    if (phase_ != Phase::Paused) return;
    phase_ = pausedIn_;
    // The meter is restarted again, so the paused interval does not pull the speed down.
    speed_.Restart(received());
    statsTimer_.setEnabled(true);
    // A paused playlist fetch starts over; keys and segments carry on.
    if (phase_ == Phase::Playlist) return FetchPlaylist(playlistUrl_);
    if (phase_ == Phase::Keys) return FetchKeys();
    Pump();
}

void THlsDownload::Stop() {
    // Stop sends no onDone and leaves the output file where it is; only Fail and the destructor
    // remove it.
    AbortJobs();
    statsTimer_.setEnabled(false);
    phase_ = Phase::Idle;
    Close();
}

void THlsDownload::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void THlsDownload::Fail(const std::string& reason) {
    // onDone runs last, with transfers aborted and the file closed and removed, so its handler
    // sees an idle download.
    Stop();
    g_remove(OutputPath.c_str());
    if (onDone) onDone(this, false, reason);
}

void THlsDownload::Succeed() {
    // Every segment can be written and the run can still fail here when the demuxer reports no
    // usable audio; Fail then removes the file.
    if (!demux_.Finish()) return Fail("В потоке нет звука: " + demux_.error());
    Stop();
    if (onDone) onDone(this, true, "");
}

// ---- figures ----

int64_t THlsDownload::received() const {
    int64_t r = doneBytes_;
    // In-flight segment bodies are added, so progress moves during long transfers; playlist and
    // key jobs (segment -1) are not counted.
    for (const auto& j : jobs_)
        if (j->segment >= 0) r += static_cast<int64_t>(j->body.size());
    return r;
}

int64_t THlsDownload::contentLength() const {
    // Once all segments are written the size is exact. Before that it scales the bytes so far by
    // playlist duration: 2 MB over 30 s of a 180 s list gives 12 MB.
    if (!segs_.empty() && nextWrite_ == segs_.size()) return doneBytes_;
    double total = list_.TotalDuration();
    // 0 until a segment with a positive EXTINF duration has arrived.
    if (doneDuration_ <= 0 || total <= 0) return 0;
    return static_cast<int64_t>(static_cast<double>(doneBytes_) * total / doneDuration_);
}

double THlsDownload::percentDone() const {
    if (segs_.empty()) return 0;
    // Counted in segments: the size is only an estimate until the end.
    double done = 0;
    for (const auto& s : segs_)
        done += s.state == SegState::Fetched || s.state == SegState::Written;
    return done * 100.0 / static_cast<double>(segs_.size());
}

std::chrono::milliseconds THlsDownload::elapsed() const {
    // Counted from Start; paused time is included.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started_);
}

void THlsDownload::Sample() {
    // Driven by statsTimer_, which runs only while transfers are active.
    speed_.Sample(received());
    if (onShowStats) onShowStats(this);
}

} // namespace zrv
