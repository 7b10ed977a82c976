// The segmented downloader: one address fetched in parallel byte ranges into
// one file, paused to and resumed from a state file, on the main loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/http_request.h"
#include "core/timer.h"
#include "downloads/download_parts.h"
#include "downloads/download_state.h"
#include "downloads/speed_meter.h"

namespace zrv {

// The target file, written at explicit offsets so the parts never share a
// file position. Owned by the download element; the downloader borrows it.
// The downloaded bytes begin `base` bytes into the file: the owner keeps the
// head for itself (an ID3v2 tag written before the first byte arrives), and
// every offset the downloader uses counts from there.
class TDownloadFile {
public:
    // Opens the file for writing without following a symbolic link, creating
    // it only when it is missing; `truncate` empties the downloaded bytes.
    // Throws std::runtime_error when the file cannot be opened.
    TDownloadFile(const std::string& path, bool truncate, int64_t base = 0);
    ~TDownloadFile();
    TDownloadFile(const TDownloadFile&) = delete;
    TDownloadFile& operator=(const TDownloadFile&) = delete;
    bool WriteAt(int64_t offset, const char* data, size_t len);
    // Writes the owner's head (offsets from the start of the file).
    bool WriteHead(const std::string& bytes);
    // Cuts the downloaded bytes to `length`; the head stays.
    bool Truncate(int64_t length);
    int64_t base() const { return base_; }

private:
    int fd_ = -1;
    int64_t base_ = 0;
    bool WriteRaw(int64_t offset, const char* data, size_t len);
};

// "bytes first-last/total" of a 206 answer; false when it is not of that form.
// `total` is -1 for "*".
bool ParseContentRange(const std::string& value, int64_t& first, int64_t& last, int64_t& total);

// Why a transfer ended, as passed to onRequestDone.
enum TMPHttpEnd {
    mpeCompleted = 0,  // all bytes are in the file (or the first request failed: nothing is)
    mpePaused = 1,     // stopped on request, the state file is written
    mpeAborted = 2,    // stopped on request, no state file
    mpeWriteError = 3, // the file refused the bytes; the transfer gave up
    mpeFailed = 4      // the server refused (a 4xx) or a part ran out of tries; reason says why
};

class TMultiPartHttp {
public:
    TMultiPartHttp();
    ~TMultiPartHttp();
    TMultiPartHttp(const TMultiPartHttp&) = delete;
    TMultiPartHttp& operator=(const TMultiPartHttp&) = delete;

    // Set before Start/Resume.
    std::string URL;
    int PartCount = 3;
    TDownloadFile* stream = nullptr;
    std::string StateFileName;
    // Request settings the parts share (user agent, time-outs).
    THttpOptions requestOptions;
    // Pause before a failed part is asked again, so a dead server is not hammered.
    unsigned retryDelayMs = 1000;
    // Tries in a row a part may fail without receiving a byte before the
    // transfer gives up (a try that brings bytes starts the count again).
    int maxTries = 8;

    // A fresh transfer: one plain request; a 200 with a length is dropped and
    // the parts are asked for in parallel. A 200 without a length (chunked)
    // is taken as one stream.
    void Start();
    // Reads the state file and asks every unfinished part again from where it
    // stopped; a missing or implausible state file starts afresh.
    void Resume();
    // Stops all parts and writes the state file; raises onRequestDone.
    void Pause();
    // Stops all parts; raises onRequestDone.
    void Abort();
    // Stops everything without any event (used while the owner goes away).
    void Stop();
    // Writes the state file of the running parts, without stopping them or
    // raising anything; false when there are no parts to describe.
    bool WriteState();

    bool running() const { return phase_ != Phase::Idle; }
    int64_t contentLength() const { return contentLength_; }
    int64_t received() const;
    // Kilobits per second over the last one-second sample.
    double currentSpeed() const { return speed_.kbps(); }
    std::chrono::milliseconds elapsed() const;
    double percentDone() const;
    // Parts in use (1 after falling back to a single connection).
    int activeParts() const { return static_cast<int>(conns_.size()); }
    // HTTP requests made so far (the first one included); for tests and diagnostics.
    int requestCount() const { return requests_; }

    std::function<void(TMultiPartHttp*)> onShowStats;
    std::function<void(TMultiPartHttp*, int error, const std::string& reason)> onRequestDone;

private:
    enum class Phase { Idle, First, Stream, Parts };
    // The connection of one part.
    struct Conn {
        std::unique_ptr<THttpRequest> req;
        std::unique_ptr<TZrvTimer> retry;
        int64_t askedFrom = 0;  // the first byte the running request asked for
        bool wholeFile = false; // the server answered a range with the whole file
        bool gotRange = false;  // the running request answered 206 with our range
        bool refused = false;   // the running request answered 4xx
        bool changed = false;   // the answer's total differs from our length
        int failures = 0;       // tries in a row that brought nothing
        int64_t countAtStart = 0;
    };

    Phase phase_ = Phase::Idle;
    std::unique_ptr<THttpRequest> first_;
    TDownloadParts plan_;
    std::vector<Conn> conns_;
    // Bumped whenever conns_ is rebuilt. A part's callbacks and retry timer
    // carry the set they were made for and do nothing for a later one: the
    // index alone would name another part, or none, after the rebuild.
    uint64_t partSet_ = 0;
    // Requests let go of while one of their own callbacks may still be on the stack.
    std::vector<std::unique_ptr<THttpRequest>> graveyard_;
    int64_t contentLength_ = 0;
    int64_t streamReceived_ = 0;
    bool firstHasLength_ = false;
    bool writeFailed_ = false;
    std::string partUrl_;
    int requests_ = 0;
    int restarts_ = 0; // fresh starts because the file changed on the server
    bool restartPending_ = false;
    TZrvTimer statsTimer_{1000, false};
    TZrvTimer streamRetry_{1000, false};
    TSpeedMeter speed_;
    std::chrono::steady_clock::time_point started_;
    bool startedOnce_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    THttpOptions Options(const std::string& url) const;
    void StopAll();
    void ClearParts();
    void UseParts(TDownloadParts plan);
    void RequestParts();
    void FinishIfComplete();
    void RequestPart(size_t i);
    // Whether part i of `set` is still one of ours.
    bool Current(uint64_t set, size_t i) const { return set == partSet_ && i < conns_.size(); }
    void PartDone(size_t i, CURLcode rc, long status);
    void RetryPart(size_t i);
    void FallBackToSingle();
    void StartOver();
    bool PartHeaders(size_t i, THttpRequest* r);
    bool PartData(size_t i, const char* data, size_t len);
    void FirstDone(CURLcode rc, long status);
    void BeginRunning();
    void Later(void (TMultiPartHttp::*step)());
    void Sample();
    void Finish(int error, const std::string& reason);
};

} // namespace zrv
