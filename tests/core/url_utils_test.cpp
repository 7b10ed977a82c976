// Address splitting and resolving of icon references against the page address.
#include "core/url_utils.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace zrv;

namespace zrv {
// Readable failure messages.
void PrintTo(const TURLParsed& u, std::ostream* os) {
    *os << "{" << u.prot << " | " << u.host << " | " << u.port << " | " << u.dir << " | " << u.filen
        << "}";
}
} // namespace zrv

namespace {

struct ParseCase {
    const char* url;
    TURLParsed parts; // prot, host, port, dir, filen
};

struct ResolveCase {
    const char* ref;
    const char* base;
    const char* expect;
};

} // namespace

TEST(UrlUtils, ParseSplitsIntoFiveParts) {
    test::TempHome home;
    const ParseCase cases[] = {
        {"", {}},
        {"favicon.ico", {"", "", "", "", "favicon.ico"}},
        {"http://vk.com/images/icon.png", {"http", "vk.com", "", "/images/", "icon.png"}},
        {"https://vk.com:8443/a/b.png?x=1#top",
         {"https", "vk.com", "8443", "/a/", "b.png?x=1#top"}},
        {"http://vk.com", {"http", "vk.com", "", "", ""}},
        {"http://vk.com/", {"http", "vk.com", "", "/", ""}},
        {"http://", {"http", "", "", "", ""}},
        {"http://vk.com:", {"http", "vk.com", "", "", ""}},
        {"/img/a.png", {"", "", "", "/img/", "a.png"}},
        {"img/a.png", {"", "", "", "img/", "a.png"}},
        {"//cdn.vk.com/a.png", {"", "cdn.vk.com", "", "/", "a.png"}},
        {"mailto:me@vk.com", {"mailto", "", "", "", "me@vk.com"}},
        // A "/" in the query splits there: part of the query lands in dir.
        {"page.php?u=a/b", {"", "", "", "page.php?u=a/", "b"}},
        // The run before the first ":" is always the scheme, even a host.
        {"vk.com:8080/path/f.ico", {"vk.com", "", "", "8080/path/", "f.ico"}},
        // Cuts fall on "/" and ":" only, never inside a multi-byte character.
        {"http://пример.рф/папка/знак.png", {"http", "пример.рф", "", "/папка/", "знак.png"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseURL(c.url), c.parts) << c.url;
}

TEST(UrlUtils, ResolveAgainstABase) {
    test::TempHome home;
    const ResolveCase cases[] = {
        // Absolute with a path: unchanged.
        {"https://st.vk.com/images/fav.ico", "http://vk.com/", "https://st.vk.com/images/fav.ico"},
        {"http://a.com:81/x/y.png", "http://vk.com/", "http://a.com:81/x/y.png"},
        // Root-relative: the base's scheme, host and port.
        {"/images/fav.ico", "https://vk.com/", "https://vk.com/images/fav.ico"},
        {"/f.ico", "http://h.ru:8080/deep/page.html", "http://h.ru:8080/f.ico"},
        // Bare file name and relative path: under the base's folder.
        {"fav.ico", "http://vk.com/", "http://vk.com/fav.ico"},
        {"img/fav.ico", "http://vk.com/", "http://vk.com/img/fav.ico"},
        {"fav.ico", "http://vk.com/dir/page.html", "http://vk.com/dir/fav.ico"},
        // Protocol-relative: keeps its host, scheme http.
        {"//cdn.vk.com/fav.ico", "https://vk.com/", "http://cdn.vk.com/fav.ico"},
        // No path at all: the base's folder is put in.
        {"http://other.com", "http://vk.com/dir/", "http://other.com/dir/"},
        // The query's "/" counts as a folder separator.
        {"icon.php?p=a/b", "http://vk.com/", "http://vk.com/icon.php?p=a/b"},
        // Host and port without a scheme: the host is taken as the scheme, so
        // the base supplies everything and the port becomes a folder.
        {"vk.com:8080/f.ico", "http://base.ru/", "http://base.ru/8080/f.ico"},
        // An empty base scheme composes as http.
        {"a.png", "//vk.com/", "http://vk.com/a.png"},
        {"", "http://vk.com/dir/", "http://vk.com/dir/"},
        // A base without a path still separates host and file.
        {"fav.ico", "http://vk.com", "http://vk.com/fav.ico"},
        {"img/a.png", "https://vk.com:8443", "https://vk.com:8443/img/a.png"},
        {"", "http://vk.com", "http://vk.com"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveURL(c.ref, c.base), c.expect) << c.ref << " against " << c.base;
}
