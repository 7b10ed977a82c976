// A small HTTP client: one request at a time, one body, one finish event.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <functional>
#include <memory>
#include <string>

#include "core/http_request.h"
#include "core/post_data.h"

namespace zrv {

struct TPixbufUnref {
    void operator()(GdkPixbuf* p) const {
        if (p) g_object_unref(p);
    }
};
using TPixbufPtr = std::unique_ptr<GdkPixbuf, TPixbufUnref>;

// The largest side of a picture the program decodes.
inline constexpr int kMaxImageSide = 4096;

// Decodes a picture from bytes, trying JPEG, then GIF, then PNG. A picture
// wider or taller than kMaxImageSide is refused before its pixels are allocated.
TPixbufPtr DecodeImage(const std::string& bytes);

class THTTPEasy {
public:
    THTTPEasy();
    ~THTTPEasy();

    // Aborts whatever runs (raising nothing) and starts an asynchronous GET.
    void getAsync(const std::string& url);
    // The same for a POST of the form, URL-encoded; the form may be freed at once.
    void postAsync(const std::string& url, const TPostData& form);
    // Blocking forms; they do not raise the events.
    bool get(const std::string& url);
    bool post(const std::string& url, const TPostData& form);

    std::string getUTF8Text() const;
    std::string getText(const std::string& charset) const;
    TPixbufPtr getImage() const;
    const std::string& body() const { return body_; }

    int errorCode = 0; // curl's result code of the last completed request
    int httpCode = 0;  // HTTP status of the last completed request
    bool docEnd = false;
    std::string cookie; // Cookie header text sent with the next requests
    // The longest body taken (pages, answers and pictures are far smaller); a
    // longer one fails the request instead of filling memory.
    size_t maxBody = 8u << 20;

    // Raised once per request that got an HTTP answer and completed, whatever
    // its status (3xx/4xx/5xx included).
    std::function<void(THTTPEasy*)> onFinish;
    // Raised instead when the request failed: no HTTP answer at all, a broken
    // transfer, or no byte for 30 s. Exactly one of the two events ends every
    // request that is not aborted.
    std::function<void(THTTPEasy*)> onFail;

private:
    THttpRequest req_;
    std::string body_;
    THttpOptions Options(const std::string& url) const;
    void Done(CURLcode rc, long status);
};

} // namespace zrv
