// Downloads one file (the update archive) into a folder, streaming it to disk.
#include "update/downloader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/log.h"

namespace zrv {

int DownloadPercent(uint64_t progress, int64_t size) {
    if (size <= 0) return -1;
    auto total = static_cast<unsigned __int128>(size);
    auto part = static_cast<unsigned __int128>(progress);
    if (part >= total) return 100;
    return static_cast<int>((part * 200 + total) / (total * 2));
}

TZrvDownloader::TZrvDownloader() {
    // An error page is no part of the file: anything but 200 stops at the headers.
    http.onHeaders = [](THttpRequest* r) { return r->status() == 200; };
    http.onData = [this](THttpRequest*, const char* d, size_t n) { return Received(d, n); };
    http.onDone = [this](THttpRequest*, CURLcode rc, long status) { Done(rc, status); };
}

TZrvDownloader::~TZrvDownloader() {
    Stop();
}

bool TZrvDownloader::Start(const std::string& url, const std::string& filename) {
    Stop();
    filePath = destPath + filename;
    progress = 0;
    filesize = -1;
    httpdata = open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (httpdata < 0) {
        LogInfo(ELogDomain::Update, "Update archive " + filePath + ": " + std::strerror(errno));
        return false;
    }
    THttpOptions o;
    o.url = url;
    o.decompress = false; // the bytes as the server has them, counted as its length says
    o.stallSec = stallSec;
    o.connectTimeoutSec = connectTimeoutSec;
    http.Start(o);
    return true;
}

void TZrvDownloader::CloseFile() {
    if (httpdata >= 0) close(httpdata);
    httpdata = -1;
}

void TZrvDownloader::Stop() {
    http.Abort();
    if (httpdata < 0) return;
    CloseFile();
    unlink(filePath.c_str());
}

bool TZrvDownloader::Received(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(httpdata, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) { // a full disk fails the download
            LogInfo(ELogDomain::Update, "Update archive " + filePath + " not written: " +
                                            std::strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        progress += static_cast<uint64_t>(n);
    }
    filesize = http.contentLength();
    Raise(onDownloadProgress);
    return true;
}

void TZrvDownloader::Done(CURLcode rc, long status) {
    if (rc == CURLE_OK && status == 200) {
        filesize = http.contentLength();
        CloseFile();
        Raise(onDownloadDone);
        return;
    }
    // A refused write aborted the transfer and is logged already.
    if (rc != CURLE_WRITE_ERROR)
        LogInfo(ELogDomain::Update, "Update download failed: " + TransferFailureText(rc, status));
    Stop();
    Raise(onDownloadError);
}

void TZrvDownloader::Raise(const TDownloaderEvent& ev) {
    if (!ev) return;
    try {
        ev(this);
    } catch (...) {
        // The owner's failure stays with the owner.
        LogInfo(ELogDomain::Update,
                std::string("Update download handler failed: ") + CurrentExceptionText());
    }
}

} // namespace zrv
