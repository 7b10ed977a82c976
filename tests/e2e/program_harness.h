// Starts and stops the real program for whole-program tests.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace zrv::test {

// Starts build/run/zorvi with the run folder as its current folder. Outside
// hosts (VK, the update check) go through `proxy`, by default a closed local
// port, so the program never leaves this machine; 127.0.0.1 is reached directly.
inline pid_t StartZorvi(const std::vector<std::string>& args = {}, std::string proxy = "") {
    if (proxy.empty()) proxy = "http://127.0.0.1:" + std::to_string(ClosedPort());
    pid_t pid = fork();
    if (pid == 0) {
        setenv("http_proxy", proxy.c_str(), 1);
        setenv("https_proxy", proxy.c_str(), 1);
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        if (chdir(ZRV_RUN_DIR) != 0) _exit(127);
        std::vector<std::string> all = {"./zorvi"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the process to end: its exit status, 128 when a signal ended it,
// -1 (after killing it) when it did not end in time.
inline int WaitExit(pid_t pid, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

} // namespace zrv::test
