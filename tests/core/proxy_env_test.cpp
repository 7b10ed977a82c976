// Which hosts a no_proxy list exempts from the proxy, and the list handed on to WebKit.
#include "core/proxy_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zrv;

namespace {

TEST(NoProxy, ListIsReadAsCurlReadsIt) {
    struct Case {
        const char *host, *list;
        bool direct;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1,localhost", true},
        {"localhost", " 127.0.0.1 , LocalHost ", true},  // spaces and case
        {"LOCALHOST.", "localhost", true},               // a fully qualified name
        {"localhost", "a.org localhost\texample.org", true}, // blanks separate too
        {"cs1-23.vk.me", "vk.me", true},                 // a domain covers its hosts
        {"cs1-23.vk.me", ".vk.me", true},                // with the leading dot
        {"cs1-23.vk.me", "*.vk.me", true},               // or a star and a dot
        {"vk.me", "*.vk.me", true},                      // and the domain itself
        {"notvk.me", "vk.me", false},                    // but not names that merely end alike
        {"vk.me", "cs1.vk.me", false},                   // nor a domain above the entry
        {"music.lan", "music.lan:8080", true},           // a port in the list is ignored
        {"anything.org", "a.org,*", true},               // a lone star exempts every host
        {"anything.org", "*.org.ru", false},
        {"10.0.0.1", "0.0.1", false},                    // addresses match whole
        {"10.0.0.1", "10.0.0.1:3128", true},
        {"::1", "[::1]", true},
        {"[::1]", "::1", true},
        {"[::1]", "[::1]:443", true},
        {"fe80::1", "::1", false},
        {"vk.com", "", false},                           // empty entries exempt nothing
        {"vk.com", ", ,", false},
        {"vk.com", ".,..", false},
        {"", "vk.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostBypassesProxy(c.host, ParseNoProxy(c.list)), c.direct)
            << c.host << " / " << c.list;
}

// WebKit gets the entries in the form its resolver matches the same way.
TEST(NoProxy, EntriesComeOutBare) {
    const TNoProxy p = ParseNoProxy(" *.VK.me,[::1]:443, music.lan:8080,,10.0.0.1 ");
    EXPECT_FALSE(p.everyHost);
    EXPECT_EQ(p.hosts, (std::vector<std::string>{"vk.me", "::1", "music.lan", "10.0.0.1"}));
    EXPECT_TRUE(ParseNoProxy("*").everyHost);
    EXPECT_FALSE(ParseNoProxy("*.org").everyHost);
}

TEST(NoProxy, LowerCaseVariableFirst) {
    const char* old[2] = {getenv("no_proxy"), getenv("NO_PROXY")};
    const std::string saved[2] = {old[0] ? old[0] : "", old[1] ? old[1] : ""};
    setenv("NO_PROXY", "upper.org", 1);
    setenv("no_proxy", "lower.org", 1);
    EXPECT_EQ(NoProxyFromEnvironment().hosts, std::vector<std::string>{"lower.org"});
    setenv("no_proxy", "", 1);
    EXPECT_EQ(NoProxyFromEnvironment().hosts, std::vector<std::string>{"upper.org"});
    old[0] ? setenv("no_proxy", saved[0].c_str(), 1) : unsetenv("no_proxy");
    old[1] ? setenv("NO_PROXY", saved[1].c_str(), 1) : unsetenv("NO_PROXY");
}

} // namespace
