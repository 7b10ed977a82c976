// A small HTTP client: one request at a time, one body, one finish event.
#include "core/http_easy.h"

#include "core/charset.h"

namespace zrv {

namespace {

// Told the picture's size before its pixels are allocated: a picture bigger
// than we ever show is stopped there (a size of 0 x 0 makes the loader give
// up) rather than allocating what its header claims.
void RefuseHuge(GdkPixbufLoader* loader, int width, int height, gpointer tooBig) {
    if (width > kMaxImageSide || height > kMaxImageSide) {
        *static_cast<bool*>(tooBig) = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }
}

} // namespace

TPixbufPtr DecodeImage(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    for (const char* type : {"jpeg", "gif", "png"}) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
        if (!loader) continue;
        bool tooBig = false;
        g_signal_connect(loader, "size-prepared", G_CALLBACK(RefuseHuge), &tooBig);
        bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                          bytes.size(), nullptr);
        ok = gdk_pixbuf_loader_close(loader, nullptr) && ok && !tooBig;
        GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        TPixbufPtr result(pb ? GDK_PIXBUF(g_object_ref(pb)) : nullptr);
        g_object_unref(loader);
        if (result) return result;
    }
    return nullptr;
}

THTTPEasy::THTTPEasy() {
    req_.onHeaders = [this](THttpRequest*) {
        body_.clear(); // the body of the final answer only, not of redirects
        return true;
    };
    req_.onData = [this](THttpRequest*, const char* d, size_t n) {
        if (body_.size() + n > maxBody) return false; // fails the request
        body_.append(d, n);
        return true;
    };
    req_.onDone = [this](THttpRequest*, CURLcode rc, long status) { Done(rc, status); };
}

THTTPEasy::~THTTPEasy() = default;

THttpOptions THTTPEasy::Options(const std::string& url) const {
    THttpOptions o;
    o.url = url;
    o.cookie = cookie;
    return o;
}

void THTTPEasy::getAsync(const std::string& url) {
    docEnd = false;
    body_.clear();
    req_.Start(Options(url));
}

void THTTPEasy::postAsync(const std::string& url, const TPostData& form) {
    docEnd = false;
    body_.clear();
    THttpOptions o = Options(url);
    o.method = "POST";
    o.body = form.UrlEncoded();
    o.contentType = "application/x-www-form-urlencoded";
    req_.Start(o);
}

bool THTTPEasy::get(const std::string& url) {
    docEnd = false;
    body_.clear();
    CURLcode rc = req_.Perform(Options(url));
    errorCode = rc;
    httpCode = static_cast<int>(req_.status());
    docEnd = rc == CURLE_OK;
    return rc == CURLE_OK && httpCode != 0;
}

bool THTTPEasy::post(const std::string& url, const TPostData& form) {
    docEnd = false;
    body_.clear();
    THttpOptions o = Options(url);
    o.method = "POST";
    o.body = form.UrlEncoded();
    CURLcode rc = req_.Perform(o);
    errorCode = rc;
    httpCode = static_cast<int>(req_.status());
    docEnd = rc == CURLE_OK;
    return rc == CURLE_OK && httpCode != 0;
}

void THTTPEasy::Done(CURLcode rc, long status) {
    errorCode = rc;
    httpCode = static_cast<int>(status);
    docEnd = rc == CURLE_OK;
    // No answer, or an answer that broke off: a failure, never a finish with
    // half a body.
    if (status == 0 || rc != CURLE_OK) {
        if (onFail) onFail(this);
        return;
    }
    if (onFinish) onFinish(this);
}

std::string THTTPEasy::getUTF8Text() const {
    return IsValidUtf8(body_) ? body_ : "";
}

std::string THTTPEasy::getText(const std::string& charset) const {
    return CharsetToUtf8(body_, charset);
}

TPixbufPtr THTTPEasy::getImage() const {
    return DecodeImage(body_);
}

} // namespace zrv
