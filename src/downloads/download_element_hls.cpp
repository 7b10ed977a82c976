// The part of a download element that carries on when a track's address
// answered with an HLS playlist instead of the audio file.
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>

#include "downloads/download_element.h"
#include "downloads/download_names.h"

namespace zrv {

namespace {

// A playlist is text of a few kilobytes; a file this big is audio whatever it starts with.
constexpr int64_t kMaxPlaylistFile = 4 << 20;

// The downloaded bytes start `at` bytes into the file, after the tag laid
// in front of them while they arrived.
bool FileIsPlaylist(const std::string& path, int64_t at, int64_t size) {
    if (size <= 0 || size > kMaxPlaylistFile) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char head[16];
    size_t n = std::fseek(f, static_cast<long>(at), SEEK_SET) == 0
                   ? std::fread(head, 1, sizeof head, f)
                   : 0;
    std::fclose(f);
    return LooksLikeHlsPlaylist(head, n);
}

std::string WithExtension(const std::string& path, const std::string& ext) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
    return path.substr(0, dot) + "." + ext;
}

std::string FileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int64_t TDownload_Element::Received() const {
    return hls_ ? hls_->received() : http_.received();
}

int64_t TDownload_Element::Length() const {
    return hls_ ? hls_->contentLength() : http_.contentLength();
}

double TDownload_Element::Speed() const {
    return hls_ ? hls_->currentSpeed() : http_.currentSpeed();
}

bool TDownload_Element::TakeHlsPath() {
    if (downloadType != dtVKMusic && downloadType != dtVKMusicAlbum) return false;
    int64_t got = http_.received();
    if (got != http_.contentLength() || !FileIsPlaylist(filepath, head_, got)) return false;
    // The name stays taken by an empty file while the audio comes into ".part";
    // the finished audio replaces it in one step.
    if (FILE* f = std::fopen(filepath.c_str(), "wb")) std::fclose(f);
    g_remove((filepath + ".state").c_str());
    head_ = 0;
    // The ".part" beside it is reserved like any download name: a file of
    // that name may be the user's.
    bool reserved = false;
    std::string part = UniqueFilePath(LblDirectory, FileName(filepath) + ".part", reserved);
    hls_ = std::make_unique<THlsDownload>();
    hls_->OutputPath = part;
    if (!reserved) {
        hls_.reset();
        HlsFailed("Не удалось создать файл");
        return true;
    }
    hls_->requestOptions = http_.requestOptions;
    hls_->retryDelayMs = http_.retryDelayMs;
    hls_->onShowStats = [this](THlsDownload* h) {
        display_.progress = static_cast<int>(h->percentDone());
        Changed();
    };
    hls_->onDone = [this](THlsDownload*, bool ok, const std::string& reason) {
        HlsDone(ok, reason);
    };
    // Fetched again (it is small) so relative addresses resolve against where
    // the redirects really led.
    hls_->Start(url);
    return true;
}

void TDownload_Element::HlsFailed(const std::string& reason) {
    g_remove(filepath.c_str());
    setFailed("", reason);
    // The reason goes where the time would be; the sizes stay.
    display_.timeText = reason;
    Changed();
    Fire(onDownloadReady);
}

void TDownload_Element::HlsDone(bool ok, const std::string& reason) {
    timer1_.setEnabled(false);
    timer2_.setEnabled(false);
    const std::string ext = TTsDemuxer::Extension(hls_->codec());
    std::string target = filepath;
    if (ok && ext != "mp3") {
        // Not MPEG audio: its own container under its own extension, never a false ".mp3".
        g_remove(filepath.c_str());
        bool reserved = false;
        target = UniqueFilePath(LblDirectory, FileName(WithExtension(filepath, ext)), reserved);
        if (!reserved) ok = false; // never renamed over a file of the user's
    }
    if (ok && g_rename(hls_->OutputPath.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        g_remove(hls_->OutputPath.c_str());
        return HlsFailed(reason.empty() ? "Не удалось сохранить файл" : reason);
    }
    filepath = target;
    display_.fileNameCaption = FileName(filepath);
    for (size_t p = 0; (p = display_.fileNameCaption.find('&', p)) != std::string::npos; p += 2)
        display_.fileNameCaption.insert(p, "&");
    SetState(desCompleted);
    display_.timeText = "Прошло: " + ElapsedText();
    display_.sizeText = TotalSizeText();
    display_.progress = 100;
    if (ext == "mp3" && tagger) tagger->SetTags(filepath);
    // The tagger writes ID3 into MP3 files only; the row says why this one has none.
    if (ext != "mp3")
        display_.fileNameCaption += ext == "aac" ? " (AAC, без тегов)" : " (без тегов)";
    tagger.reset();
    Changed();
    Fire(onDownloadReady);
}

} // namespace zrv
