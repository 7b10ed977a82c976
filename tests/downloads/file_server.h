// A small HTTP/1.1 file server on raw sockets for the downloader tests: it can
// ignore ranges, answer chunked, cap every connection's rate, drop
// connections in the middle of a body, hang up without answering, refuse
// ranges, redirect and answer 404.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zrv::test {

// Start binds a listening socket and spawns an acceptor thread; each accepted connection gets a
// worker thread that serves one request and then closes the socket. Workers read the plain options
// without a lock; only rateBytesPerSec and hangUps are atomic, so only those two are meant to
// change while answers are being served.
class FileServer {
public:
    struct Options {
        bool ranges = true;                   // honour "Range: bytes=a-b"
        bool chunked = false;                 // answer without a length, chunked
        std::atomic<long> rateBytesPerSec{0}; // per connection; 0: as fast as possible
        long dropAfterBytes = 0;              // cut bodies after this many bytes ...
        int dropCount = 0;                    // ... for this many answers
        std::string redirectPath;             // this path answers 302 to /file
        long rangeStatus = 0;                 // answer every range request with this status
        // Only consulted once drops_ has reached dropCount; each range request then decrements it,
        // so a value of 2 closes the next two range requests unanswered (2 and 1 pass the check),
        // and the third is served.
        std::atomic<int> hangUps{0};          // then close this many range requests unanswered
    };

    explicit FileServer(std::string body);
    ~FileServer();
    Options& options() { return opt_; }
    void Start();
    int port() const { return port_; }
    std::string url(const std::string& path = "/file") const;
    // The "Range" headers of the requests so far ("" for none), in arrival order.
    std::vector<std::string> ranges();
    int requests();
    // When the first request arrived (the epoch before any).
    std::chrono::steady_clock::time_point firstRequestAt();
    // Another file at the same address (between transfers only).
    void SetBody(std::string body) {
        std::lock_guard<std::mutex> l(mu_);
        body_ = std::make_shared<const std::string>(std::move(body));
    }

private:
    // SetBody replaces the pointer under mu_ and Serve copies it under the same lock, so a body
    // swapped mid-transfer does not change an answer already started.
    std::shared_ptr<const std::string> body_; // an answer on its way keeps its own
    Options opt_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> drops_{0};
    std::thread acceptor_;
    std::mutex mu_;
    std::vector<std::thread> workers_;
    // Client sockets still open, kept so the destructor can shut them down and wake workers
    // blocked in recv or send.
    std::vector<int> conns_;
    // One entry per request whose head was fully read, whatever the answer (redirect, refusal,
    // hang-up, 404 included); its size is what requests() returns.
    std::vector<std::string> ranges_;
    std::chrono::steady_clock::time_point firstAt_{};

    void Accept();
    void Serve(int fd);
    void Close(int fd);
    bool Send(int fd, const char* data, size_t len, bool throttle);
};

inline FileServer::FileServer(std::string body)
    : body_(std::make_shared<const std::string>(std::move(body))) {}

// Order matters: the stop flag and shutting down the listener end Accept within one poll timeout,
// and the acceptor is joined before workers_ is touched because Accept appends to it; open
// connections are then shut down so blocked workers return and can be joined; the listener is
// closed last.
inline FileServer::~FileServer() {
    stop_ = true;
    if (listen_ >= 0) ::shutdown(listen_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard<std::mutex> l(mu_);
        for (int fd : conns_)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : workers_)
        if (t.joinable()) t.join();
    if (listen_ >= 0) ::close(listen_);
}

inline void FileServer::Start() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_, 64) != 0)
        throw std::runtime_error("cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

inline std::string FileServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

inline std::vector<std::string> FileServer::ranges() {
    std::lock_guard<std::mutex> l(mu_);
    return ranges_;
}

inline int FileServer::requests() {
    std::lock_guard<std::mutex> l(mu_);
    return static_cast<int>(ranges_.size());
}

inline std::chrono::steady_clock::time_point FileServer::firstRequestAt() {
    std::lock_guard<std::mutex> l(mu_);
    return firstAt_;
}

// The 50 ms poll timeout bounds how long a stop waits; the worker is added under mu_ so it cannot
// race with Close or the destructor's walk over conns_.
inline void FileServer::Accept() {
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept(listen_, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> l(mu_);
        conns_.push_back(fd);
        workers_.emplace_back([this, fd] {
            Serve(fd);
            Close(fd);
        });
    }
}

// Unthrottled, the loop keeps calling send until all len bytes are out. Throttled, it sends
// 4096-byte slices and sleeps until the time the bytes sent so far would take at the rate,
// measured from the start: at 8192 B/s, after 4096 bytes it waits until start plus 0.5 s. The rate
// is re-read after each slice; once it is 0, the rest goes out without sleeping but still in
// 4096-byte slices. Returns false on a send error or when a stop cuts the body short.
inline bool FileServer::Send(int fd, const char* data, size_t len, bool throttle) {
    // The rate may change while a body is on its way (a test lifting the cap).
    long rate = opt_.rateBytesPerSec;
    if (rate <= 0) throttle = false;
    const size_t slice = throttle ? 4096 : len;
    auto start = std::chrono::steady_clock::now();
    size_t sent = 0;
    while (sent < len && !stop_) {
        size_t n = std::min(slice, len - sent);
        ssize_t w = ::send(fd, data + sent, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        sent += static_cast<size_t>(w);
        if (throttle) {
            auto due =
                start + std::chrono::microseconds(static_cast<long long>(sent) * 1000000 / rate);
            std::this_thread::sleep_until(due);
            rate = opt_.rateBytesPerSec;
            if (rate <= 0) throttle = false;
        }
    }
    return sent == len;
}

// The name is matched case-insensitively against a lowercased copy and must itself be lowercase;
// the leading "\r\n" keeps the request line from matching. The value comes from the original head
// with leading spaces removed, so "Range: bytes=100-" gives "bytes=100-"; an absent header gives
// "".
inline std::string HeaderValue(const std::string& head, const char* name) {
    std::string lower = head;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string key = std::string("\r\n") + name + ":";
    size_t p = lower.find(key);
    if (p == std::string::npos) return "";
    p += key.size();
    size_t e = head.find("\r\n", p);
    std::string v = head.substr(p, e - p);
    v.erase(0, v.find_first_not_of(' '));
    return v;
}

// Reads until the blank line ending the head, ignoring any request body. The request is recorded
// before any answer is chosen, and the checks run in a fixed order: redirect, range refusal,
// hang-up, 404, then the file itself.
inline void FileServer::Serve(int fd) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<size_t>(n));
    }
    // The path is the text between the first two spaces, with any query dropped: "GET /file?x=1
    // HTTP/1.1" gives "/file".
    std::string path = head.substr(head.find(' ') + 1);
    path.erase(path.find(' '));
    if (path.find('?') != std::string::npos) path.erase(path.find('?'));
    std::string range = HeaderValue(head, "range");
    std::shared_ptr<const std::string> bodyRef;
    {
        std::lock_guard<std::mutex> l(mu_);
        if (ranges_.empty()) firstAt_ = std::chrono::steady_clock::now();
        ranges_.push_back(range);
        bodyRef = body_;
    }
    const std::string& body = *bodyRef;
    std::string out;
    if (!opt_.redirectPath.empty() && path == opt_.redirectPath) {
        out = "HTTP/1.1 302 Found\r\nLocation: /file\r\nContent-Length: 0\r\nConnection: "
              "close\r\n\r\n";
        Send(fd, out.data(), out.size(), false);
        return;
    }
    if (!range.empty() && opt_.rangeStatus != 0) {
        out = "HTTP/1.1 " + std::to_string(opt_.rangeStatus) +
              " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        Send(fd, out.data(), out.size(), false);
        return;
    }
    // Hang-ups only start once the configured body drops have all been used, so a test can cut
    // answers first and then refuse the resumes.
    if (!range.empty() && drops_ >= opt_.dropCount && opt_.hangUps.fetch_sub(1) > 0) return;
    if (path != "/file") {
        out = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";
        Send(fd, out.data(), out.size(), false);
        return;
    }
    size_t first = 0, last = body.size() - 1;
    bool partial = false;
    // Only "bytes=a-b" and "bytes=a-" forms are understood, and only when ranges are honoured;
    // otherwise the header is ignored and the whole body goes out with 200. An end past the body
    // is clamped: "bytes=100-199" on 150 bytes gives 100-149.
    if (opt_.ranges && range.rfind("bytes=", 0) == 0) {
        std::string spec = range.substr(6);
        size_t dash = spec.find('-');
        first = std::stoull(spec.substr(0, dash));
        std::string tail = spec.substr(dash + 1);
        if (!tail.empty()) last = std::min<size_t>(last, std::stoull(tail));
        // A start at or past the end, or after the end of the range, is answered 416 with the full
        // size.
        if (first >= body.size() || first > last) {
            out = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
                  std::to_string(body.size()) +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            Send(fd, out.data(), out.size(), false);
            return;
        }
        partial = true;
    }
    size_t len = last - first + 1;
    if (partial) {
        out = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) +
              "-" + std::to_string(last) + "/" + std::to_string(body.size()) + "\r\n";
    } else {
        out = "HTTP/1.1 200 OK\r\n";
    }
    // Chunked coding is used only for full answers; a 206 always carries Content-Length.
    if (opt_.chunked && !partial)
        out += "Transfer-Encoding: chunked\r\n";
    else
        out += "Content-Length: " + std::to_string(len) + "\r\n";
    out += "Accept-Ranges: " + std::string(opt_.ranges ? "bytes" : "none") +
           "\r\nConnection: close\r\n\r\n";
    if (!Send(fd, out.data(), out.size(), false)) return;
    size_t send = len;
    // drops_ counts every body answer while dropping is enabled, and the first dropCount of them
    // are cut: with dropCount 2 and dropAfterBytes 1000, answers one and two send 1000 bytes and
    // the third sends everything.
    if (opt_.dropAfterBytes > 0 && drops_.fetch_add(1) < opt_.dropCount)
        send = std::min<size_t>(len, static_cast<size_t>(opt_.dropAfterBytes));
    bool throttle = opt_.rateBytesPerSec > 0;
    // The body goes out in 8192-byte chunks, each preceded by its size in hex; the closing zero
    // chunk is only sent when nothing was cut, so a dropped chunked answer ends without a
    // terminator.
    if (opt_.chunked && !partial) {
        for (size_t off = 0; off < send; off += 8192) {
            size_t n = std::min<size_t>(8192, send - off);
            char hex[32];
            std::snprintf(hex, sizeof hex, "%zx\r\n", n);
            if (!Send(fd, hex, std::strlen(hex), false) ||
                !Send(fd, body.data() + first + off, n, throttle) || !Send(fd, "\r\n", 2, false))
                break;
        }
        if (send == len) Send(fd, "0\r\n\r\n", 5, false);
    } else {
        // Afterwards the write side is shut down and the socket drained until the client closes,
        // so the client can read all the data before the socket is closed.
        Send(fd, body.data() + first, send, throttle);
    }
    ::shutdown(fd, SHUT_WR);
    // Let the client read everything before the socket goes.
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
}

// The descriptor is removed from conns_ under the lock before it is closed, so the destructor
// never shuts down a number that is already closed.
inline void FileServer::Close(int fd) {
    std::lock_guard<std::mutex> l(mu_);
    conns_.erase(std::remove(conns_.begin(), conns_.end(), fd), conns_.end());
    ::close(fd);
}

} // namespace zrv::test
