// MP3 head fetcher.
#include "bridge/web_mp3_info.h"

#include "bridge/engine.h"

namespace zrv {

uint32_t ID3v2TagLength(const unsigned char* h, size_t n) {
    // The header is "ID3" and a major version of 3 or 4. The size sits in bytes 6 to 9, seven bits
    // per byte.
    if (n < 10 || h[0] != 'I' || h[1] != 'D' || h[2] != '3') return 0;
    if (h[3] != 3 && h[3] != 4) return 0;
    uint32_t size = (uint32_t(h[6] & 0x7F) << 21) | (uint32_t(h[7] & 0x7F) << 14) |
                    (uint32_t(h[8] & 0x7F) << 7) | uint32_t(h[9] & 0x7F);
    // The 10-byte header is added to the size. For example, size bytes 00 00 02 01 give (2<<7)|1 =
    // 257, so 267 bytes. A zero size is treated like no tag.
    return size == 0 ? 0 : size + 10;
}

TWebMP3Info::TWebMP3Info() : HttpCli(std::make_unique<THttpRequest>()) {
    HttpCli->onHeaders = [this](THttpRequest* r) {
        HttpCode = static_cast<int>(r->status());
        if (HttpCode != 200) {
            Finish(false);
            return false;
        }
        int64_t len = r->contentLength();
        // An unknown length (negative) becomes 0xFFFFFFFF.
        FileLength = len < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(len);
        return true;
    };
    HttpCli->onData = [this](THttpRequest*, const char* data, size_t len) {
        return OnData(data, len);
    };
    HttpCli->onDone = [this](THttpRequest*, CURLcode rc, long status) {
        // Once running_ is false, Finish has already reported a result, so a late completion fires
        // no second event.
        if (!running_) return;
        // The whole file arrived before the tag was complete (or the file is
        // shorter than ten bytes): the tag is not usable, the length is.
        if (rc == CURLE_OK && status == 200) {
            TagLength = 0;
            Finish(true);
        } else {
            Finish(false);
        }
    };
}

TWebMP3Info::~TWebMP3Info() {
    running_ = false;
    HttpCli->Abort();
}

void TWebMP3Info::Start(const std::string& url) {
    HttpCode = 0;
    TagLength = 0;
    FileLength = 0;
    MP3Stream.clear();
    received_ = 0;
    HttpCli->Abort();
    running_ = true;
    TUrlParts p;
    // A URL that fails to parse or is not http/https reports the error at once, inside Start
    // itself.
    if (!ParseEngineUrl(url, p) || (p.scheme != "http" && p.scheme != "https")) {
        Finish(false);
        return;
    }
    THttpOptions o;
    o.url = url;
    o.followRedirects = false;
    o.decompress = false; // the length asked for is the file's, not a packed form's
    HttpCli->Start(o);
}

void TWebMP3Info::Stop() {
    if (!running_) return;
    // Stop reports success only if a 200 answer had already arrived.
    Finish(HttpCode == 200);
}

bool TWebMP3Info::OnData(const char* data, size_t len) {
    if (!running_) return false;
    received_ += len;
    // Only the first ten bytes are kept; received_ counts every byte.
    if (MP3Stream.size() < 10) MP3Stream.append(data, std::min(len, 10 - MP3Stream.size()));
    if (received_ < 10) return true;
    // Once the tag length is known, reading goes on until the whole tag has arrived. A 267-byte
    // tag finishes at 267 bytes; with no tag, reading finishes after ten bytes.
    if (TagLength != 0 && received_ < TagLength) return true;
    TagLength =
        ID3v2TagLength(reinterpret_cast<const unsigned char*>(MP3Stream.data()), MP3Stream.size());
    if (TagLength != 0 && received_ < TagLength) return true;
    Finish(true);
    return false;
}

void TWebMP3Info::Finish(bool done) {
    // running_ is cleared and the request aborted before the event, so callbacks that still arrive
    // from that request are ignored.
    running_ = false;
    HttpCli->Abort();
    auto& ev = done ? onDone : onError;
    if (ev) ev(this);
}

} // namespace zrv
