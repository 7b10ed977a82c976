// The log is quiet by default and speaks per domain when G_MESSAGES_DEBUG asks.
#include "core/log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace zrv {
namespace {

// Runs the three log calls in a child with the given G_MESSAGES_DEBUG (null:
// unset) and returns what the child wrote to stderr.
std::string StderrOfChild(const char* debugDomains) {
    // The pipe's write end becomes the child's stderr. The parent reads the read end until end of
    // file.
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        SendLogToStderr();
        // Descriptor 2 is replaced by the pipe's write end, so everything the log writes to stderr
        // reaches the parent.
        dup2(fds[1], 2);
        close(fds[0]);
        // The variable is changed only in the child, so neither the parent nor later cases see it.
        if (debugDomains)
            setenv("G_MESSAGES_DEBUG", debugDomains, 1);
        else
            unsetenv("G_MESSAGES_DEBUG");
        // The view is 23 bytes long, taking in an embedded NUL followed by "tail". The test
        // expects output to stop at the NUL.
        LogInfo(ELogDomain::Downloads, std::string_view("part 2 failed: 403\0tail", 23));
        LogDebug(ELogDomain::Music, "opening track");
        try {
            throw std::runtime_error("disk full");
        } catch (...) {
            // Inside the catch, CurrentExceptionText is expected to give the exception's message,
            // "disk full".
            LogInfo(ELogDomain::App, std::string("saving tabs: ") + CurrentExceptionText());
        }
        // _exit ends the forked copy without running exit handlers or static destructors.
        _exit(0);
    }
    // The parent must close its own copy of the write end, or read would never see end of file.
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

TEST(Log, QuietByDefaultAndOnlyForTheDomainsAsked) {
    struct Case {
        const char* env;
        bool downloads, music, app;
    };
    const Case cases[] = {
        {nullptr, false, false, false},
        {"zorvi-downloads", true, false, false},
        {"zorvi-music zorvi-app", false, true, true},
        {"all", true, true, true},
    };
    for (const auto& c : cases) {
        const std::string out = StderrOfChild(c.env);
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        // A domain counts as logged when its name appears anywhere in the output. "all" turns on
        // every domain, and a list is separated by spaces.
        EXPECT_EQ(out.find("zorvi-downloads") != std::string::npos, c.downloads) << out;
        EXPECT_EQ(out.find("zorvi-music") != std::string::npos, c.music) << out;
        EXPECT_EQ(out.find("zorvi-app") != std::string::npos, c.app) << out;
        if (c.downloads) {
            EXPECT_NE(out.find("part 2 failed: 403"), std::string::npos) << out;
            EXPECT_EQ(out.find("tail"), std::string::npos) << "text after a NUL is cut";
        }
        if (c.app) {
            EXPECT_NE(out.find("saving tabs: disk full"), std::string::npos) << out;
        }
    }
}

} // namespace
} // namespace zrv
