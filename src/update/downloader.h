// Downloads one file (the update archive) into a folder, streaming it to disk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/http_request.h"

namespace zrv {

class TZrvDownloader;
using TDownloaderEvent = std::function<void(TZrvDownloader* sender)>;

// One download at a time. A started download ends in exactly one of
// onDownloadDone (a whole 200 answer is in `filePath`) or onDownloadError
// (any other status, no connection, a broken or stalled transfer, a write
// failure: the partial file is deleted); Stop ends it with neither.
class TZrvDownloader {
public:
    TZrvDownloader();
    ~TZrvDownloader();
    TZrvDownloader(const TZrvDownloader&) = delete;
    TZrvDownloader& operator=(const TZrvDownloader&) = delete;

    // filePath = destPath + filename, created or truncated, then a GET of
    // `url` streams into it. False (and no event) when the file cannot be
    // created; a download still running is stopped first.
    bool Start(const std::string& url, const std::string& filename);
    // Drops the connection; a file still being written is closed and deleted.
    void Stop();
    bool Running() const { return http.Running(); }

    std::string filePath;
    std::string destPath;  // ends with "/"
    uint64_t progress = 0; // bytes written so far
    int64_t filesize = -1; // the answer's content length, -1 when it gave none
    // A server that sends nothing for this long (no answer at all, or a
    // transfer that stopped moving) fails the download.
    long stallSec = 30;
    long connectTimeoutSec = 30;

    TDownloaderEvent onDownloadProgress;
    TDownloaderEvent onDownloadDone;
    TDownloaderEvent onDownloadError;

private:
    THttpRequest http;
    int httpdata = -1; // the open file being written

    bool Received(const char* data, size_t size);
    void Done(CURLcode rc, long status);
    void CloseFile();
    void Raise(const TDownloaderEvent& ev);
};

// Whole percent of `progress` out of `size`, rounded, for any 64-bit sizes
// (no intermediate overflow), capped at 100; -1 when the size is unknown.
int DownloadPercent(uint64_t progress, int64_t size);

} // namespace zrv
