// libcurl multi on the GLib main loop.
#include "core/curl_loop.h"

#include <glib-unix.h>
#include <glib.h>

#include <string>

#include "core/log.h"

namespace zrv {

TCurlLoop& TCurlLoop::Instance() {
    static TCurlLoop* loop = new TCurlLoop(); // lives as long as the process
    return *loop;
}

TCurlLoop::TCurlLoop() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &TCurlLoop::OnSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &TCurlLoop::OnTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

TCurlLoop::~TCurlLoop() {
    curl_multi_cleanup(multi_);
}

void TCurlLoop::Add(CURL* easy, std::function<void(CURLcode)> done) {
    done_[easy] = std::move(done);
    curl_multi_add_handle(multi_, easy);
}

void TCurlLoop::Release(CURL* easy, std::function<void()> cleanup) {
    bool wasRunning = done_.erase(easy) > 0;
    if (depth_ > 0) {
        released_.emplace_back(wasRunning ? easy : nullptr, std::move(cleanup));
        return;
    }
    if (wasRunning) curl_multi_remove_handle(multi_, easy);
    if (cleanup) cleanup();
}

void TCurlLoop::Act(curl_socket_t s, int mask) {
    int running = 0;
    ++depth_;
    curl_multi_socket_action(multi_, s, mask, &running);
    --depth_;
    FlushReleased();
    Drain();
}

void TCurlLoop::FlushReleased() {
    if (depth_ != 0 || released_.empty()) return;
    auto pending = std::move(released_);
    released_.clear();
    for (auto& [easy, cleanup] : pending) {
        if (easy) curl_multi_remove_handle(multi_, easy);
        if (cleanup) cleanup();
    }
}

int TCurlLoop::OnSocket(CURL*, curl_socket_t s, int what, void* p, void*) {
    auto* self = static_cast<TCurlLoop*>(p);
    auto it = self->watches_.find(s);
    if (it != self->watches_.end()) {
        g_source_remove(it->second);
        self->watches_.erase(it);
    }
    if (what == CURL_POLL_REMOVE) return 0;
    unsigned cond = G_IO_ERR | G_IO_HUP;
    if (what & CURL_POLL_IN) cond |= G_IO_IN;
    if (what & CURL_POLL_OUT) cond |= G_IO_OUT;
    // The fd is passed through the source's own argument; `self` is the user data.
    self->watches_[s] =
        g_unix_fd_add(s, static_cast<GIOCondition>(cond), &TCurlLoop::OnReady, self);
    return 0;
}

int TCurlLoop::OnTimer(CURLM*, long ms, void* p) {
    auto* self = static_cast<TCurlLoop*>(p);
    if (self->timer_) g_source_remove(self->timer_);
    self->timer_ = 0;
    if (ms >= 0) self->timer_ = g_timeout_add(static_cast<guint>(ms), &TCurlLoop::OnTimeout, self);
    return 0;
}

int TCurlLoop::OnTimeout(void* p) {
    auto* self = static_cast<TCurlLoop*>(p);
    self->timer_ = 0;
    self->Act(CURL_SOCKET_TIMEOUT, 0);
    return G_SOURCE_REMOVE;
}

int TCurlLoop::OnReady(int fd, GIOCondition cond, void* p) {
    auto* self = static_cast<TCurlLoop*>(p);
    int mask = 0;
    if (cond & G_IO_IN) mask |= CURL_CSELECT_IN;
    if (cond & G_IO_OUT) mask |= CURL_CSELECT_OUT;
    if (cond & (G_IO_ERR | G_IO_HUP)) mask |= CURL_CSELECT_ERR;
    self->Act(fd, mask);
    // curl re-registers the socket through OnSocket when it still wants it;
    // keep this source only if it is still the registered one.
    auto it = self->watches_.find(fd);
    if (it == self->watches_.end()) return G_SOURCE_REMOVE;
    GSource* cur = g_main_current_source();
    return (cur && g_source_get_id(cur) == it->second) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void TCurlLoop::Drain() {
    // Collect first: a completion handler may start or stop other transfers.
    std::vector<std::pair<std::function<void(CURLcode)>, CURLcode>> finished;
    CURLMsg* msg;
    int left = 0;
    while ((msg = curl_multi_info_read(multi_, &left))) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode rc = msg->data.result;
        auto it = done_.find(easy);
        if (it == done_.end()) continue;
        auto fn = std::move(it->second);
        done_.erase(it);
        curl_multi_remove_handle(multi_, easy);
        finished.emplace_back(std::move(fn), rc);
    }
    // A handler may release a transfer whose own completion is still in
    // `finished`: its state must outlive this loop, so releases wait.
    ++depth_;
    for (auto& [fn, rc] : finished) {
        try {
            if (fn) fn(rc);
        } catch (...) {
            // A consumer's error never escapes into the main loop.
            LogInfo(ELogDomain::Http,
                    std::string("Transfer handler failed: ") + CurrentExceptionText());
        }
    }
    --depth_;
    FlushReleased();
}

} // namespace zrv
