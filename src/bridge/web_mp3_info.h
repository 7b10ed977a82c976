// Fetches the head of an MP3 file over HTTP: its length and the length of its
// ID3v2 tag, stopping the transfer as soon as both are known.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/http_request.h"

namespace zrv {

// Length of the whole ID3v2 tag (header plus size field) from the first ten
// bytes of a file; 0 for anything but an ID3v2.3/2.4 header.
uint32_t ID3v2TagLength(const unsigned char* head, size_t n);

class TWebMP3Info {
public:
    TWebMP3Info();
    ~TWebMP3Info();
    TWebMP3Info(const TWebMP3Info&) = delete;
    TWebMP3Info& operator=(const TWebMP3Info&) = delete;

    // Forgets the last result and starts a GET of `url` (no redirects: a
    // redirect is an error, as is any address that is not http or https).
    void Start(const std::string& url);
    // Ends the running request: done when the status was 200, else error.
    void Stop();
    bool Running() const { return running_; }

    int HttpCode = 0;
    uint32_t FileLength = 0; // Content-Length; 0xFFFFFFFF when the answer gave none
    uint32_t TagLength = 0;  // 0: no usable tag

    std::function<void(TWebMP3Info* sender)> onDone;
    std::function<void(TWebMP3Info* sender)> onError;
    std::function<void(TWebMP3Info* sender, const std::string& text)> onDebug;

private:
    std::unique_ptr<THttpRequest> HttpCli;
    // Only the tag header is kept; the rest of the tag is counted, never
    // stored, so a header claiming a huge tag costs no memory.
    std::string MP3Stream;
    uint64_t received_ = 0;
    bool running_ = false;

    void Finish(bool done);
    bool OnData(const char* data, size_t len);
};

} // namespace zrv
