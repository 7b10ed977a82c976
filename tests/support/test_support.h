// Shared test helpers: a private HOME per test, a local HTTP server, main-loop pumping.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace zrv::test {

// A fresh temporary folder that becomes HOME and XDG_* for the test and is
// removed afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::string oldHome_, oldConfig_, oldData_, oldCache_, oldDownload_;
};

// cpp-httplib on 127.0.0.1 with a free port, serving on its own thread.
class LocalServer {
public:
    LocalServer();
    ~LocalServer();
    httplib::Server& server() { return server_; }
    // Starts listening; call after the handlers are set.
    void Start();
    int port() const { return port_; }
    std::string url(const std::string& path = "/") const;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// Runs the GLib main loop until `done` holds or the time is up; true when done.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));
// Runs the main loop for a while.
void PumpFor(std::chrono::milliseconds span);

// Writes bytes to a file (creating folders); reads a whole file ("" if missing).
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// A port on 127.0.0.1 that refuses connections.
int ClosedPort();

} // namespace zrv::test
