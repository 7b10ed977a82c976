// One asynchronous HTTP transfer on the main loop.
#include "core/http_request.h"

#include <strings.h>

#include <cerrno>

#include "core/curl_loop.h"
#include "core/url_origin.h"

namespace zrv {

const char* const kZrvUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Zorvi/2.1";

// Creating the process-wide curl loop here runs curl_global_init before Setup makes the first easy
// handle.
THttpRequest::THttpRequest() {
    TCurlLoop::Instance();
}

THttpRequest::~THttpRequest() {
    Drop();
}

void THttpRequest::Abort() {
    Drop();
}

// `owner` is cleared before the Transfer is handed over, so any callback curl still makes for it
// finds nobody and stops the transfer. The loop frees the easy handle, the header list and the
// Transfer either at once or, inside a curl callback, once curl has returned. Release never calls
// the done function, so no onDone follows.
void THttpRequest::Drop() {
    running_ = false;
    if (!cur_) return;
    Transfer* t = cur_;
    cur_ = nullptr;
    t->owner = nullptr;
    TCurlLoop::Instance().Release(t->easy, [t] {
        curl_easy_cleanup(t->easy);
        if (t->headerList) curl_slist_free_all(t->headerList);
        delete t;
    });
}

namespace {

// The cookies are for the address asked, not for wherever a redirect leads:
// handed to curl's cookie engine as host-only cookies of that host (Secure
// when it is https), so a redirect to another host, or from https to http,
// drops them. A plain Cookie header would go along on every redirect.
void SetCookies(CURL* easy, const THttpOptions& o) {
    TUrlOrigin origin;
    if (!ParseUrlOrigin(o.url, origin)) return;
    // An empty file name turns on the in-memory cookie engine without reading any file.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // the engine, in memory only
    const char* secure = origin.scheme == "https" ? "TRUE" : "FALSE";
    size_t pos = 0;
    // For "a=1; b" the pairs are "a=1" and " b". The leading space is stripped, so the second
    // cookie becomes name "b" with an empty value, and empty pairs are skipped.
    while (pos < o.cookie.size()) {
        size_t end = o.cookie.find(';', pos);
        if (end == std::string::npos) end = o.cookie.size();
        std::string pair = o.cookie.substr(pos, end - pos);
        pos = end + 1;
        size_t b = pair.find_first_not_of(' ');
        if (b == std::string::npos) continue;
        pair.erase(0, b);
        size_t eq = pair.find('=');
        std::string name = pair.substr(0, eq),
                    value = eq == std::string::npos ? "" : pair.substr(eq + 1);
        // Tabs and line breaks would split the cookie-file line.
        if (name.empty() || name.find_first_of("\t\r\n") != std::string::npos ||
            value.find_first_of("\t\r\n") != std::string::npos)
            continue;
        // The fields are host, include-subdomains FALSE, path "/", the secure flag, expiry 0 (a
        // session cookie), name and value.
        std::string line = origin.host + "\tFALSE\t/\t" + secure + "\t0\t" + name + "\t" + value;
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
    }
}

} // namespace

void ReadHeaderLine(std::string line, long& status, THttpHeaders& headers) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // A prefix test: only a line that begins with "HTTP/" counts as a status line.
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer (after a redirect or a 100 Continue) starts afresh.
        headers.clear();
        size_t sp = line.find(' ');
        // For "HTTP/1.1 404 Not Found", the code is read from after the first space, giving 404. A
        // line without a space, or a code outside 0..999, gives 0.
        status = sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
        if (status < 0 || status > 999) status = 0;
    } else if (!line.empty()) {
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            // Spaces and tabs before the value are skipped, and the name is kept exactly as sent.
            // Repeated headers are all kept in order, and header() returns the first match.
            size_t vs = line.find_first_not_of(" \t", colon + 1);
            headers.emplace_back(line.substr(0, colon),
                                 vs == std::string::npos ? "" : line.substr(vs));
        }
    }
}

void THttpRequest::Setup(const THttpOptions& o) {
    Drop();
    // Setup always starts with Drop, so the previous transfer is let go first. `effectiveUrl_`
    // holds the URL asked for until curl reports where the request actually ended up.
    cur_ = new Transfer{this, curl_easy_init(), nullptr};
    CURL* easy = cur_->easy;
    status_ = 0;
    received_ = 0;
    headersReported_ = false;
    headers_.clear();
    effectiveUrl_ = o.url;

    curl_easy_setopt(easy, CURLOPT_URL, o.url.c_str());
    // Addresses come from pages and answers we do not control: nothing but
    // the web, also after a redirect (no gopher:, file:, dict: to local services).
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, o.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, o.connectTimeoutSec);
    // A limit of 1 byte per second over `stallSec` seconds means a transfer that moves nothing for
    // that long fails with CURLE_OPERATION_TIMEDOUT.
    if (o.stallSec > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, o.stallSec);
    }
    if (o.totalTimeoutSec > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, o.totalTimeoutSec);
    if (o.bufferBytes > 0) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, o.bufferBytes);
    if (!o.userAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, o.userAgent.c_str());
    // The empty string asks for every encoding curl supports and decodes the body before OnBody
    // sees it.
    if (o.decompress) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (!o.cookie.empty()) SetCookies(easy, o);
    if (!o.range.empty()) curl_easy_setopt(easy, CURLOPT_RANGE, o.range.c_str());
    curl_slist* list = nullptr;
    for (const auto& h : o.headers)
        list = curl_slist_append(list, h.c_str());
    if (o.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
        // The size is set first so that the copy takes the whole body, NUL bytes included. Because
        // curl keeps its own copy, the options need not outlive this call.
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, o.body.c_str());
        if (!o.contentType.empty())
            list = curl_slist_append(list, ("Content-Type: " + o.contentType).c_str());
    } else if (o.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    }
    // The list is kept in the Transfer because curl uses it for the handle's whole life. The
    // cleanup in Drop frees it.
    cur_->headerList = list;
    if (list) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &THttpRequest::OnHeaderLine);
    // The callbacks get the Transfer rather than the request, so they stay valid after the request
    // has let go of the transfer.
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, cur_);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &THttpRequest::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, cur_);
}

void THttpRequest::Start(const THttpOptions& options) {
    Setup(options);
    running_ = true;
    Transfer* t = cur_;
    // The lambda captures the Transfer, not `this`, and only calls Finish while the Transfer still
    // has its owner.
    TCurlLoop::Instance().Add(t->easy, [t](CURLcode rc) {
        if (t->owner) t->owner->Finish(rc);
    });
}

// This blocking form never sets `running_` and never calls Finish, so onDone is not raised. The
// header and body callbacks still run.
CURLcode THttpRequest::Perform(const THttpOptions& options) {
    Setup(options);
    CURLcode rc = curl_easy_perform(cur_->easy);
    long code = 0;
    curl_easy_getinfo(cur_->easy, CURLINFO_RESPONSE_CODE, &code);
    status_ = code;
    return rc;
}

void THttpRequest::Finish(CURLcode rc) {
    running_ = false;
    long code = 0;
    curl_easy_getinfo(cur_->easy, CURLINFO_RESPONSE_CODE, &code);
    status_ = code;
    char* eff = nullptr;
    if (curl_easy_getinfo(cur_->easy, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff)
        effectiveUrl_ = eff;
    // A body-less answer (204, HEAD, empty 200) still reports its headers.
    if (rc == CURLE_OK && !headersReported_ && !ReportHeaders()) rc = CURLE_ABORTED_BY_CALLBACK;
    if (onDone) onDone(this, rc, status_);
}

std::string THttpRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers_)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return "";
}

std::string TransferFailureText(CURLcode rc, long status) {
    if (rc != CURLE_OK) return curl_easy_strerror(rc);
    return "HTTP status " + std::to_string(status);
}

int64_t ParseContentLength(const std::string& v) {
    // The value must begin with a digit, which rules out signs and spaces. "12abc" gives 12
    // because strtoll stops at the first non-digit. A value past the range of long long sets
    // ERANGE and gives -1.
    if (v.empty() || v[0] < '0' || v[0] > '9') return -1;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(v.c_str(), &end, 10);
    if (end == v.c_str() || n < 0 || errno == ERANGE) return -1;
    return n;
}

int64_t THttpRequest::contentLength() const {
    return ParseContentLength(header("Content-Length"));
}

bool THttpRequest::ReportHeaders() {
    headersReported_ = true;
    if (!onHeaders) return true;
    return onHeaders(this);
}

size_t THttpRequest::OnHeaderLine(char* data, size_t size, size_t n, void* p) {
    auto* self = static_cast<Transfer*>(p)->owner;
    // Returning a count other than the bytes received makes curl end the transfer with an error.
    if (!self) return 0;
    ReadHeaderLine(std::string(data, size * n), self->status_, self->headers_);
    return size * n;
}

size_t THttpRequest::OnBody(char* data, size_t size, size_t n, void* p) {
    auto* t = static_cast<Transfer*>(p);
    size_t len = size * n;
    if (!t->owner) return 0;
    // The first body chunk is the moment the final answer's headers are known, after any
    // redirects.
    if (!t->owner->headersReported_) {
        char* eff = nullptr;
        if (curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff)
            t->owner->effectiveUrl_ = eff;
        // The handler may abort or even destroy the request: look again after it.
        if (!t->owner->ReportHeaders() || !t->owner) return 0;
    }
    THttpRequest* self = t->owner;
    self->received_ += len;
    if (self->onData) {
        bool go = self->onData(self, data, len);
        // If the owner changed or was cleared, the handler aborted or restarted the request, and
        // returning 0 stops this transfer.
        if (!go || t->owner != self) return 0;
    }
    return len;
}

} // namespace zrv
