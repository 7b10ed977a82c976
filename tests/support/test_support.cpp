// Shared test helpers.
#include "support/test_support.h"

#include <arpa/inet.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zrv::test {

namespace {
// An unset variable reads as "".
std::string GetEnv(const char* n) {
    const char* v = std::getenv(n);
    return v ? v : "";
}
void Restore(const char* n, const std::string& v) {
    // An empty value unsets the variable, so a variable that was set to "" ends up unset rather
    // than empty.
    if (v.empty())
        unsetenv(n);
    else
        setenv(n, v.c_str(), 1);
}
} // namespace

TempHome::TempHome() {
    // mkdtemp fills in the X's in place; on failure it throws before any variable is changed.
    char tmpl[] = "/tmp/zrv-test-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    oldHome_ = GetEnv("HOME");
    oldConfig_ = GetEnv("XDG_CONFIG_HOME");
    oldData_ = GetEnv("XDG_DATA_HOME");
    oldCache_ = GetEnv("XDG_CACHE_HOME");
    oldDownload_ = GetEnv("XDG_DOWNLOAD_DIR");
    // Only the variables are set; the .config, .local/share, .cache and Downloads folders are not
    // created here.
    setenv("HOME", path_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path_ + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (path_ + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (path_ + "/.cache").c_str(), 1);
    setenv("XDG_DOWNLOAD_DIR", (path_ + "/Downloads").c_str(), 1);
    // GLib caches the user special directories, and this reload lets its lookups see the new
    // XDG_DOWNLOAD_DIR.
    g_reload_user_special_dirs_cache();
}

TempHome::~TempHome() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    Restore("HOME", oldHome_);
    Restore("XDG_CONFIG_HOME", oldConfig_);
    Restore("XDG_DATA_HOME", oldData_);
    Restore("XDG_CACHE_HOME", oldCache_);
    Restore("XDG_DOWNLOAD_DIR", oldDownload_);
}

LocalServer::LocalServer() = default;

void LocalServer::Start() {
    // Binding to any port lets the system pick a free one, and its number comes back as the
    // result.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a local port");
    // listen_after_bind blocks, so it runs on its own thread.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits in 1 ms steps until the server runs, so requests sent right after Start do not race
    // its startup.
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalServer::~LocalServer() {
    // stop makes listen_after_bind return so the join can finish. If Start never ran, the thread
    // is not joinable and the join is skipped.
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

std::string LocalServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    // done is checked before any pumping, so a condition that already holds returns true at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Runs one pending event without blocking; when none was pending it sleeps 1 ms instead of
        // spinning.
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void PumpFor(std::chrono::milliseconds span) {
    auto end = std::chrono::steady_clock::now() + span;
    // Always lasts the whole span, whatever happens on the loop.
    while (std::chrono::steady_clock::now() < end)
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Missing parent folders are created first; an existing file is truncated.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A missing file leaves the stream failed, so nothing is copied and the result is "".
    ss << in.rdbuf();
    return ss.str();
}

int ClosedPort() {
    // Bind a socket to get a free port, then close it without listening.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    close(fd);
    return port;
}

} // namespace zrv::test
