// The HTTP client against a local server: finish and failure events, aborts, bodies, charsets,
// pictures, the protocols it speaks and where cookies go.
#include "core/http_easy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "core/curl_loop.h"
#include "core/http_request.h"
#include "core/post_data.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;

namespace {

// Counts the client's two end events; any() turns true once either one has fired, which makes it a
// wait condition for PumpUntil.
struct Recorder {
    int finished = 0;
    int failed = 0;
    void attach(THTTPEasy& h) {
        h.onFinish = [this](THTTPEasy*) { ++finished; };
        h.onFail = [this](THTTPEasy*) { ++failed; };
    }
    bool any() const { return finished + failed > 0; }
};

// A picture (3x2 unless told) encoded by gdk-pixbuf, so the test does not
// depend on hand-made bytes.
std::string EncodePicture(const char* type, int w = 3, int h = 2) {
    // A plain filled RGB image is enough; only its size and format matter to the tests.
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    gdk_pixbuf_fill(pb, 0x336699ff);
    gchar* buf = nullptr;
    gsize len = 0;
    // gdk-pixbuf allocates buf, so it is released with g_free after being copied into the string,
    // and the pixbuf is unreferenced.
    gdk_pixbuf_save_to_buffer(pb, &buf, &len, type, nullptr, nullptr);
    std::string bytes(buf, len);
    g_free(buf);
    g_object_unref(pb);
    return bytes;
}

} // namespace

// Every route is registered in SetUp before Start, so each test finds the same server ready.
class HttpTest : public ::testing::Test {
protected:
    test::LocalServer srv;
    void SetUp() override {
        auto& s = srv.server();
        s.Get("/ok", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("привет", "text/plain");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("not here", "text/plain");
        });
        s.Get("/cp1251", [](const httplib::Request&, httplib::Response& r) {
            // The header names windows-1251, and these bytes are not valid UTF-8; the test expects
            // them to come back only through the named charset.
            r.set_content("\xCF\xF0\xE8\xE2\xE5\xF2", "text/html; charset=windows-1251");
        });
        s.Get("/redirect",
              [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/ok"); });
        s.Get("/slow", [](const httplib::Request&, httplib::Response& r) {
            // The delay is longer than the pumps the abort and destroy tests wait before acting.
            std::this_thread::sleep_for(1500ms);
            r.set_content("slow", "text/plain");
        });
        s.Get("/cookie", [](const httplib::Request& q, httplib::Response& r) {
            // Echoes the Cookie header so the test can see exactly what the client sent.
            r.set_content(q.get_header_value("Cookie"), "text/plain");
        });
        s.Post("/form", [](const httplib::Request& q, httplib::Response& r) {
            // Echoes the content type and the raw body, joined by "|".
            r.set_content(q.get_header_value("Content-Type") + "|" + q.body, "text/plain");
        });
        for (const char* type : {"png", "jpeg"}) {
            // Capturing the literal pointer by value is enough because string literals live for
            // the whole program.
            s.Get(std::string("/") + type, [type](const httplib::Request&, httplib::Response& r) {
                r.set_content(EncodePicture(type), std::string("image/") + type);
            });
        }
        srv.Start();
    }
};

// A 404 still counts as a finish rather than a failure, with the status in httpCode and the body
// readable.
TEST_F(HttpTest, SuccessAndHttpErrorsBothFinish) {
    THTTPEasy h;
    Recorder rec;
    rec.attach(h);
    h.getAsync(srv.url("/ok"));
    ASSERT_TRUE(test::PumpUntil([&] { return rec.any(); }));
    EXPECT_EQ(rec.finished, 1);
    EXPECT_EQ(h.httpCode, 200);
    EXPECT_TRUE(h.docEnd);
    EXPECT_EQ(h.getUTF8Text(), "привет");

    h.getAsync(srv.url("/missing"));
    // The counter accumulates across requests, so the second request is awaited as finished == 2.
    ASSERT_TRUE(test::PumpUntil([&] { return rec.finished == 2; }));
    EXPECT_EQ(h.httpCode, 404);
    EXPECT_EQ(h.getUTF8Text(), "not here");
    EXPECT_EQ(rec.failed, 0);
}

TEST_F(HttpTest, RefusedConnectionRaisesNoFinishButAFailure) {
    THTTPEasy h;
    Recorder rec;
    rec.attach(h);
    h.getAsync("http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/");
    ASSERT_TRUE(test::PumpUntil([&] { return rec.any(); }));
    // Extra pumping gives a late finish event time to show up before counting.
    test::PumpFor(100ms);
    EXPECT_EQ(rec.finished, 0);
    EXPECT_EQ(rec.failed, 1);
    EXPECT_EQ(h.httpCode, 0);
    EXPECT_NE(h.errorCode, 0);
}

// A new getAsync on the same client drops the running request without firing either event for it.
TEST_F(HttpTest, NewRequestAbortsTheRunningOneSilently) {
    THTTPEasy h;
    Recorder rec;
    rec.attach(h);
    h.getAsync(srv.url("/slow"));
    test::PumpFor(100ms);
    h.getAsync(srv.url("/ok"));
    ASSERT_TRUE(test::PumpUntil([&] { return rec.any(); }));
    // Together with the earlier 100 ms this waits past the 1500 ms delay, so a stray finish from
    // /slow would be counted.
    test::PumpFor(1800ms); // the slow answer would have arrived by now
    EXPECT_EQ(rec.finished, 1);
    EXPECT_EQ(rec.failed, 0);
    EXPECT_EQ(h.getUTF8Text(), "привет");
}

TEST_F(HttpTest, DestroyingTheClientMidRequestIsSafe) {
    auto h = std::make_unique<THTTPEasy>();
    h->getAsync(srv.url("/slow"));
    test::PumpFor(50ms);
    // Destroying the client mid-transfer must leave the shared curl loop with no running transfer.
    h.reset();
    test::PumpFor(1700ms);
    EXPECT_EQ(TCurlLoop::Instance().Running(), 0u);
}

TEST_F(HttpTest, RedirectsCharsetsCookiesFormsAndPictures) {
    THTTPEasy h;
    Recorder rec;
    rec.attach(h);
    // Returns true once a new finish arrives or any failure has been seen, and false if PumpUntil
    // times out.
    auto fetch = [&](const std::string& path) {
        int before = rec.finished;
        h.getAsync(srv.url(path));
        return test::PumpUntil([&] { return rec.finished > before || rec.failed > 0; });
    };
    ASSERT_TRUE(fetch("/redirect"));
    EXPECT_EQ(h.getUTF8Text(), "привет");

    ASSERT_TRUE(fetch("/cp1251"));
    // getUTF8Text gives an empty string for a body that is not UTF-8; getText converts from the
    // charset it is given.
    EXPECT_EQ(h.getUTF8Text(), ""); // not UTF-8
    EXPECT_EQ(h.getText("windows-1251"), "Привет");

    // The cookie field is sent unchanged as the Cookie header.
    h.cookie = "remixsid=abc; l=1";
    ASSERT_TRUE(fetch("/cookie"));
    EXPECT_EQ(h.getUTF8Text(), "remixsid=abc; l=1");

    for (const char* path : {"/png", "/jpeg"}) {
        ASSERT_TRUE(fetch(path));
        auto img = h.getImage();
        ASSERT_TRUE(img) << path;
        // Three by two is EncodePicture's default size.
        EXPECT_EQ(gdk_pixbuf_get_width(img.get()), 3);
        EXPECT_EQ(gdk_pixbuf_get_height(img.get()), 2);
    }
    ASSERT_TRUE(fetch("/ok"));
    // A text body does not decode as a picture, so getImage returns empty.
    EXPECT_FALSE(h.getImage());

    TPostData form;
    form.SetVal("act", "search");
    // Fields are joined with "&" in the order they were set, and the space is encoded as %20.
    form.SetVal("q", "a b");
    int before = rec.finished;
    h.postAsync(srv.url("/form"), form);
    ASSERT_TRUE(test::PumpUntil([&] { return rec.finished > before; }));
    EXPECT_EQ(h.getUTF8Text(), "application/x-www-form-urlencoded|act=search&q=a%20b");
    EXPECT_EQ(rec.failed, 0);
}

TEST_F(HttpTest, BlockingGet) {
    THTTPEasy h;
    // get blocks until the transfer ends and returns false when the connection fails.
    EXPECT_TRUE(h.get(srv.url("/ok")));
    EXPECT_EQ(h.getUTF8Text(), "привет");
    EXPECT_FALSE(h.get("http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/"));
}

TEST(HttpStall, ATransferThatStallsFails) {
    // A server that sends headers and part of the body, then goes quiet.
    test::LocalServer srv;
    srv.server().Get("/stall", [](const httplib::Request&, httplib::Response& r) {
        // The length is declared as 1000, but only one byte is sent before the provider sleeps for
        // 4 s and gives up.
        r.set_content_provider(1000, "text/plain", [](size_t off, size_t, httplib::DataSink& sink) {
            if (off == 0) {
                sink.write("p", 1);
                return true;
            }
            std::this_thread::sleep_for(4s);
            return false;
        });
    });
    srv.Start();
    THttpRequest req;
    CURLcode result = CURLE_OK;
    bool done = false;
    req.onDone = [&](THttpRequest*, CURLcode rc, long) {
        result = rc;
        done = true;
    };
    THttpOptions o;
    o.url = srv.url("/stall");
    // With one second allowed without data, the transfer fails as a timeout long before the
    // server's 4 s sleep ends, and exactly the one byte sent is counted.
    o.stallSec = 1;
    req.Start(o);
    // The 8 s limit leaves room beyond the server's sleep.
    ASSERT_TRUE(test::PumpUntil([&] { return done; }, 8s));
    EXPECT_EQ(result, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(req.received(), 1u);
}

TEST(HttpRequest, HandlersMayAbortFromInsideCallbacks) {
    test::LocalServer srv;
    srv.server().Get("/big", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string(1 << 20, 'x'), "application/octet-stream");
    });
    srv.Start();
    THttpRequest req;
    int dataCalls = 0;
    bool done = false;
    req.onData = [&](THttpRequest* self, const char*, size_t) {
        ++dataCalls;
        self->Abort(); // stop from inside curl's write callback
        return true;
    };
    req.onDone = [&](THttpRequest*, CURLcode, long) { done = true; };
    THttpOptions o;
    o.url = srv.url("/big");
    req.Start(o);
    // After Abort there is one data call, onDone never fires and the request is no longer running.
    test::PumpFor(500ms);
    EXPECT_EQ(dataCalls, 1);
    EXPECT_FALSE(done);
    EXPECT_FALSE(req.Running());
    // The request is reusable afterwards.
    req.onData = nullptr;
    // Without onData the body is still received, and contentLength reports the size from the
    // response header.
    req.Start(o);
    ASSERT_TRUE(test::PumpUntil([&] { return done; }));
    EXPECT_EQ(req.received(), 1u << 20);
    EXPECT_EQ(req.contentLength(), 1 << 20);
}

namespace {

// A TCP port on loopback that only counts who connects to it.
class Listener {
public:
    Listener() {
        // Because the socket is non-blocking, accept returns -1 once no connection is pending,
        // which is what ends the loop in Connections.
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port in `a` is left at zero, so the system picks a free one, and getsockname reads
        // it back.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "no listener";
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { close(fd_); }
    int port() const { return port_; }
    // Accepts and closes every queued connection, returning how many there were.
    int Connections() {
        int n = 0;
        for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0; ++n)
            close(c);
        return n;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Runs one request to the end, appending the body when asked, and returns curl's result; a timeout
// is recorded as a test failure.
CURLcode Fetch(const THttpOptions& o, std::string* body = nullptr) {
    THttpRequest req;
    CURLcode result = CURLE_OK;
    bool done = false;
    req.onData = [&](THttpRequest*, const char* d, size_t n) {
        if (body) body->append(d, n);
        return true;
    };
    req.onDone = [&](THttpRequest*, CURLcode rc, long) {
        result = rc;
        done = true;
    };
    req.Start(o);
    EXPECT_TRUE(test::PumpUntil([&] { return done; }));
    return result;
}

} // namespace

// Addresses from pages and answers: only the web is fetched, directly or
// through a redirect, so nothing reaches a local service of another protocol.
TEST(HttpRequest, OnlyHttpAndHttpsAreFetched) {
    Listener local;
    const std::string port = std::to_string(local.port());
    test::TempHome home;
    test::WriteFile(home.file("secret.txt"), "secret");
    test::LocalServer srv;
    srv.server().Get("/to", [](const httplib::Request& q, httplib::Response& r) {
        r.set_redirect(q.get_param_value("u"), 302);
    });
    srv.Start();
    // Each non-web scheme is tried both directly and as a redirect target. Both must fail, the
    // secret file must never appear in a body, and the listener must receive no connection.
    for (const std::string& url :
         {"gopher://127.0.0.1:" + port + "/_PING", "dict://127.0.0.1:" + port + "/stat",
          "ftp://127.0.0.1:" + port + "/a.mp3", "telnet://127.0.0.1:" + port,
          "file://" + home.file("secret.txt")}) {
        for (bool viaRedirect : {false, true}) {
            SCOPED_TRACE(url + (viaRedirect ? " via a redirect" : ""));
            THttpOptions o;
            // Strict encoding keeps the whole target address inside the single u parameter.
            o.url = viaRedirect ? srv.url("/to?u=" + UrlEncodeStrict(url)) : url;
            std::string body;
            EXPECT_NE(Fetch(o, &body), CURLE_OK);
            EXPECT_EQ(body.find("secret"), std::string::npos);
        }
    }
    // The pause gives any connection attempt time to reach the listener's queue before counting.
    test::PumpFor(100ms);
    EXPECT_EQ(local.Connections(), 0);
}

// The cookies given for an address go to that host only: a redirect to
// another host loses them.
TEST(HttpRequest, CookiesStayWithTheHostAskedAcrossRedirects) {
    test::LocalServer srv;
    auto& s = srv.server();
    s.Get("/cookie", [](const httplib::Request& q, httplib::Response& r) {
        r.set_content("[" + q.get_header_value("Cookie") + "]", "text/plain");
    });
    s.Get("/to", [](const httplib::Request& q, httplib::Response& r) {
        r.set_redirect(q.get_param_value("u"), 302);
    });
    srv.Start();
    // The same server reached under the name localhost counts as a different host from the one in
    // srv.url, so the cookie must be dropped.
    const std::string other = "http://localhost:" + std::to_string(srv.port()) + "/cookie";
    struct Case {
        std::string url, body;
    } cases[] = {
        {srv.url("/cookie"), "[remixsid=abc; l=1]"},
        {srv.url("/to?u=/cookie"), "[remixsid=abc; l=1]"},
        {srv.url("/to?u=" + UrlEncodeStrict(other)), "[]"},
    };
    for (const Case& c : cases) {
        THttpOptions o;
        o.url = c.url;
        o.cookie = "remixsid=abc; l=1";
        std::string body;
        EXPECT_EQ(Fetch(o, &body), CURLE_OK) << c.url;
        EXPECT_EQ(body, c.body) << c.url;
    }
}

// Pictures from outside: one wider or taller than ever shown is refused.
TEST(DecodeImage, PicturesOverTheSideLimitAreRefused) {
    struct Case {
        const char* type;
        int w, h;
        bool decoded;
    } cases[] = {
        {"png", kMaxImageSide, 1, true},       {"png", kMaxImageSide + 1, 1, false},
        {"png", 1, kMaxImageSide + 1, false},  {"jpeg", kMaxImageSide, 8, true},
        {"jpeg", kMaxImageSide + 1, 8, false}, {"jpeg", 8, 9000, false},
    };
    // Exactly kMaxImageSide on either side still decodes, while one more on either side is
    // refused.
    for (const Case& c : cases) {
        auto img = DecodeImage(EncodePicture(c.type, c.w, c.h));
        EXPECT_EQ(img != nullptr, c.decoded) << c.type << " " << c.w << "x" << c.h;
        if (img) {
            EXPECT_EQ(gdk_pixbuf_get_width(img.get()), c.w);
        }
    }
}

// Bodies are capped: a longer answer fails instead of growing without end.
TEST(HttpEasy, BodiesOverTheCapFail) {
    test::LocalServer srv;
    srv.server().Get("/big", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string(300000, 'x'), "text/plain");
    });
    srv.Start();
    THTTPEasy h;
    Recorder rec;
    rec.attach(h);
    h.maxBody = 300000;
    h.getAsync(srv.url("/big"));
    ASSERT_TRUE(test::PumpUntil([&] { return rec.any(); }));
    EXPECT_EQ(rec.finished, 1);
    h.maxBody = 299999;
    h.getAsync(srv.url("/big"));
    ASSERT_TRUE(test::PumpUntil([&] { return rec.failed > 0; }));
    EXPECT_EQ(rec.finished, 1);
    EXPECT_FALSE(h.get(srv.url("/big")));
}
