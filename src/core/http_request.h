// One asynchronous HTTP transfer on the main loop, with streaming callbacks.
// The building block of every network component (simple client, segmented
// downloader, favicon and update fetchers).
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zrv {

// The user agent our own requests send (pages loaded in tabs use the engine's).
extern const char* const kZrvUserAgent;

struct THttpOptions {
    std::string url;
    std::string method = "GET";       // "GET", "POST" or "HEAD"
    std::string body;                 // sent with POST
    std::string contentType;          // of the POST body
    std::vector<std::string> headers; // extra "Name: value" lines
    std::string cookie;               // Cookie header text
    std::string range;                // "start-end" or "start-"
    std::string userAgent = kZrvUserAgent;
    bool followRedirects = true;
    bool decompress = true; // ask for and undo gzip/deflate
    long connectTimeoutSec = 30;
    long stallSec = 30;       // a transfer moving no byte this long fails
    long totalTimeoutSec = 0; // 0: no limit on the whole transfer
    long bufferBytes = 0;     // bytes read per wake-up; 0: curl's default (16 KiB)
};

using THttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One header line of an answer, as curl hands it over: a status line starts
// a new answer (`headers` cleared, `status` its code, 0 when unreadable);
// "Name: value" adds a header; anything else is ignored.
void ReadHeaderLine(std::string line, long& status, THttpHeaders& headers);
// A Content-Length value: the number, or -1 when it is none (or too big).
int64_t ParseContentLength(const std::string& value);
// Why a finished request did not bring a 200 answer, for a log line: curl's
// words for a failed transfer, otherwise the status the server gave.
std::string TransferFailureText(CURLcode rc, long status);

class THttpRequest {
public:
    THttpRequest();
    ~THttpRequest();
    THttpRequest(const THttpRequest&) = delete;
    THttpRequest& operator=(const THttpRequest&) = delete;

    // Starts the transfer, aborting one in progress (which raises nothing).
    void Start(const THttpOptions& options);
    // Aborts the running transfer; no event follows.
    void Abort();
    bool Running() const { return running_; }

    // Status line of the final answer (0 before any answer).
    long status() const { return status_; }
    // Header value of the final answer (case-insensitive name), empty if absent.
    std::string header(const std::string& name) const;
    // Content-Length of the final answer, -1 when unknown.
    int64_t contentLength() const;
    std::string effectiveUrl() const { return effectiveUrl_; }
    uint64_t received() const { return received_; }

    // Raised once the headers of the final answer are in (after redirects).
    // Returning false aborts the transfer; onDone then reports the abort.
    std::function<bool(THttpRequest*)> onHeaders;
    // Body bytes as they arrive; returning false aborts as above.
    std::function<bool(THttpRequest*, const char*, size_t)> onData;
    // The end of the transfer: curl's result code (CURLE_OK on success; a
    // stall gives CURLE_OPERATION_TIMEDOUT) and the final HTTP status.
    std::function<void(THttpRequest*, CURLcode, long)> onDone;

    // Runs the transfer to its end without the main loop (blocking forms).
    CURLcode Perform(const THttpOptions& options);

private:
    // One transfer's curl state. Callbacks reach the request through `owner`,
    // which is cleared when the request lets go of the transfer, so a late
    // callback of an aborted transfer finds nobody and stops it.
    struct Transfer {
        THttpRequest* owner = nullptr;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
    };
    Transfer* cur_ = nullptr;
    bool running_ = false;
    bool headersReported_ = false;
    long status_ = 0;
    uint64_t received_ = 0;
    std::string effectiveUrl_;
    THttpHeaders headers_;

    void Drop();
    void Setup(const THttpOptions& options);
    void Finish(CURLcode rc);
    bool ReportHeaders();
    static size_t OnHeaderLine(char* data, size_t size, size_t n, void* self);
    static size_t OnBody(char* data, size_t size, size_t n, void* self);
};

} // namespace zrv
