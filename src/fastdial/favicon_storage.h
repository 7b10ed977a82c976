// The icon cache of one browser tab: page icons found or fetched, kept as 16x16 icon files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/http_request.h"

namespace zrv {

// A 32-bit picture: rows top down, four bytes per pixel red, green, blue,
// alpha, alpha not premultiplied.
struct TImage32 {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t* pixel(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* pixel(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

// The error texts of the conversion. They never reach the user: any of them
// sends the store down its fall-back path.
extern const char* const kErrMimeType;  // "This MIME type not support"
extern const char* const kErrPngFormat; // "This PNG format not supported"
extern const char* const kErrLoad;      // "Fail to load image"
extern const char* const kErrConvert;   // "Fail to convert image"

// Decodes a response body by its Content-Type, compared exactly. On failure
// returns false and puts one of the texts above into `error`.
bool DecodeFavicon(const std::string& bytes, const std::string& contentType, TImage32& out,
                   std::string& error);
// Decodes a Windows icon file, picking the image that suits a 16x16 tab icon
// best. Used for the cache files and the program's own tab icons as well.
bool DecodeIco(const std::string& bytes, TImage32& out);
// Lanczos-3 resampling to w x h; false for an empty source or target.
bool ScaleLanczos(const TImage32& src, int w, int h, TImage32& out);
// The single-image 32-bit icon file the cache holds (no AND mask).
std::string EncodeIcon32(const TImage32& img);

// Host + "." + scheme, then "." + the MD5 of the UTF-16LE bytes of `url` in
// upper-case hex when `url` is not empty, then ".ico".
std::string FaviconCacheName(const std::string& url, const std::string& scheme,
                             const std::string& host);
// scheme://host/favicon.ico, or `url` joined onto it: a reference without a
// host takes the default's scheme, host and port, and a folder not starting
// with "/" goes under "/". Same rules as the browser's address join.
std::string FaviconFetchUrl(const std::string& url, const std::string& scheme,
                            const std::string& host);

class TFaviconStorage;
using TFaviconEvent = std::function<void(TFaviconStorage* sender, const std::string& path)>;

// One per browser tab. Remembers the last icon asked for and ignores the same
// request again; a new request aborts the download in progress. Cache files
// are never refreshed: once a file exists it is the answer.
class TFaviconStorage {
public:
    TFaviconStorage();
    ~TFaviconStorage();
    TFaviconStorage(const TFaviconStorage&) = delete;
    TFaviconStorage& operator=(const TFaviconStorage&) = delete;

    // A declared icon `href` (possibly relative) of a page on scheme://host.
    void load(const std::string& _Url, const std::string& _Scheme, const std::string& _Host);
    // The site's own /favicon.ico.
    void loadDef(const std::string& _Scheme, const std::string& _Host);

    // The cache folder; the browser frame points it at the user's favicons folder.
    std::string storageDir = ".";
    // The cache file name (no folder) once an icon is there, "" when none can be had.
    TFaviconEvent onFavicon;

    // Why the last attempt failed ("" after a success); for diagnostics and tests.
    const std::string& lastError() const { return lastError_; }

private:
    std::string Url;
    std::string Scheme;
    std::string Host;
    std::string RecvStream;
    THttpRequest Http;

    std::string name_;
    std::string fetchUrl_;
    int redirects_ = 0;
    std::string lastError_;

    void Request();
    void Fetch(const std::string& url);
    void DocEnd(CURLcode rc, long status);
    bool Convert(std::string& error);
    void Fail(const std::string& error);
    void Raise(const std::string& path);
};

} // namespace zrv
