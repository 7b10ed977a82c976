// Drives libcurl's multi interface from the GLib main loop: sockets are
// watched by the loop, curl's timer is a loop timeout, completions are
// reported on the loop. One instance per process; no threads.
#pragma once

#include <curl/curl.h>
#include <glib.h>

#include <functional>
#include <map>
#include <vector>

namespace zrv {

class TCurlLoop {
public:
    static TCurlLoop& Instance();

    // Starts a configured easy handle. `done` runs on the main loop when the
    // transfer has ended, after the handle was taken out of the multi handle;
    // the caller still owns the easy handle.
    void Add(CURL* easy, std::function<void(CURLcode)> done);
    // Stops a transfer (running or not) without calling its `done`, then runs
    // `cleanup`, which frees the handle. Inside a curl callback the handle
    // cannot be touched, so both are put off until curl has returned.
    void Release(CURL* easy, std::function<void()> cleanup);
    size_t Running() const { return done_.size(); }

private:
    TCurlLoop();
    ~TCurlLoop();
    CURLM* multi_;
    unsigned timer_ = 0;
    std::map<curl_socket_t, unsigned> watches_;
    std::map<CURL*, std::function<void(CURLcode)>> done_;
    std::vector<std::pair<CURL*, std::function<void()>>> released_;
    int depth_ = 0; // > 0 while curl runs our callbacks

    static int OnSocket(CURL*, curl_socket_t, int what, void* self, void*);
    static int OnTimer(CURLM*, long ms, void* self);
    static int OnTimeout(void* self);
    static int OnReady(int fd, GIOCondition cond, void* self);
    void Drain();
    void FlushReleased();
    void Act(curl_socket_t s, int mask);
};

} // namespace zrv
