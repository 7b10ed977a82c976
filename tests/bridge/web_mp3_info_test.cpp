// MP3 information in the browser process against a local HTTP server.
#include "bridge/web_mp3_info.h"

#include <gtest/gtest.h>

#include <atomic>

#include "bridge/message_names.h"
#include "bridge/web_mp3_info_bp.h"
#include "support/fake_engine.h"
#include "support/test_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;

// Builds the ten-byte ID3v2 header: "ID3", the major version, zero revision and flags bytes, then
// the size in four 7-bit groups, most significant first. For 4086 the groups are 0, 0, 31 and 118,
// since 31*128+118 = 4086.
std::string Id3Head(int version, uint32_t size) {
    std::string h = "ID3";
    h += char(version);
    h += '\0';
    h += '\0';
    h += char((size >> 21) & 0x7F);
    h += char((size >> 14) & 0x7F);
    h += char((size >> 7) & 0x7F);
    h += char(size & 0x7F);
    return h;
}

class Mp3Server : public ::testing::Test {
protected:
    test::TempHome home;
    test::LocalServer srv;
    // Set by a test or by teardown so that held-back responses can finish.
    std::atomic<bool> release{false};
    static constexpr size_t kN = 100000;
    // A 100000-byte file whose header declares a 4086-byte tag, so the header and tag together
    // span 4096 bytes.
    std::string file = Id3Head(3, 4086) + std::string(kN - 10, 'x');

    void SetUp() override {
        auto& s = srv.server();
        // Sends the first `first` bytes, then holds the rest back until released.
        auto held = [this](const std::string& body, size_t first) {
            return [this, body, first](const httplib::Request&, httplib::Response& res) {
                res.set_content_provider(
                    body.size(), "audio/mpeg",
                    [this, body, first](size_t off, size_t, httplib::DataSink& sink) {
                        // The first provider call writes only the leading `first` bytes. Later
                        // calls wait up to 300 × 10 ms, three seconds, for release and then send
                        // the rest from the requested offset.
                        if (off < first) return sink.write(body.data(), first);
                        for (int i = 0; i < 300 && !release; ++i)
                            std::this_thread::sleep_for(10ms);
                        return sink.write(body.data() + off, body.size() - off);
                    });
            };
        };
        // /tag.mp3 sends the whole tag at once, while /nine.mp3 stops one byte short of a complete
        // header.
        s.Get("/tag.mp3", held(file, 4096));
        s.Get("/nine.mp3", held(file, 9));
        s.Get("/v2.mp3", [this](const httplib::Request&, httplib::Response& r) {
            // A version 2 header, which the size reader rejects, followed by 990 bytes: 1000 bytes
            // in all.
            r.set_content(Id3Head(2, 4086) + std::string(990, 'x'), "audio/mpeg");
        });
        s.Get("/plain.mp3", [](const httplib::Request&, httplib::Response& r) {
            // 2000 bytes with no ID3 header.
            r.set_content(std::string(2000, '\xff'), "audio/mpeg");
        });
        s.Get("/short.mp3", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("ID3", "audio/mpeg");
        });
        s.Get("/huge.mp3", [](const httplib::Request&, httplib::Response& r) {
            // Declares the largest tag size but sends only 510 bytes.
            r.set_content(Id3Head(4, 0x0FFFFFFF) + std::string(500, 'x'), "audio/mpeg");
        });
        s.Get("/chunked.mp3", [](const httplib::Request&, httplib::Response& r) {
            // Sent chunked, so no length is announced.
            r.set_chunked_content_provider("audio/mpeg", [](size_t, httplib::DataSink& sink) {
                std::string b(50, 'x');
                sink.write(b.data(), b.size());
                sink.done();
                return true;
            });
        });
        s.Get("/moved.mp3", [](const httplib::Request&, httplib::Response& r) {
            // A redirect, which the fetcher reports as an error.
            r.set_redirect("/tag.mp3", 302);
        });
        srv.Start();
    }
    // Releasing in teardown keeps held providers from waiting the full three seconds.
    void TearDown() override { release = true; }

    // Runs the fetcher; "" while it has not answered.
    std::string Fetch(const std::string& url) {
        TWebMP3Info f;
        std::string out;
        f.onDone = [&](TWebMP3Info* s) {
            // FileLength is printed through int32_t; in the chunked case it comes out as -1.
            out = "done " + std::to_string(int32_t(s->FileLength)) + " " +
                  std::to_string(s->TagLength);
        };
        f.onError = [&](TWebMP3Info*) { out = "error"; };
        f.Start(url);
        // Pumps the event loop for up to five seconds; on a timeout, out stays empty.
        test::PumpUntil([&] { return !out.empty(); }, 5s);
        return out;
    }
};

TEST_F(Mp3Server, AnswersAsSoonAsTheTagIsIn) {
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch(srv.url("/tag.mp3")), "done 100000 4096");
    // This is well under the three-second hold, so the answer came from the first 4096 bytes
    // alone.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s); // the rest was still held back
}

TEST_F(Mp3Server, NineBytesDecideNothing) {
    TWebMP3Info f;
    std::string out;
    f.onDone = [&](TWebMP3Info* s) { out = "done " + std::to_string(s->TagLength); };
    f.onError = [&](TWebMP3Info*) { out = "error"; };
    f.Start(srv.url("/nine.mp3"));
    // No answer comes for 300 ms. After release, the remaining bytes arrive and the tag length is
    // read.
    test::PumpFor(300ms);
    EXPECT_EQ(out, "");
    release = true;
    test::PumpUntil([&] { return !out.empty(); }, 5s);
    EXPECT_EQ(out, "done 4096");
}

TEST_F(Mp3Server, Answers) {
    struct {
        const char* path;
        const char* want;
    } cases[] = {
        {"/v2.mp3", "done 1000 0"},    {"/plain.mp3", "done 2000 0"},
        {"/short.mp3", "done 3 0"},  // the file ended before ten bytes
        {"/huge.mp3", "done 510 0"}, // the file ended inside its tag
        {"/chunked.mp3", "done -1 0"}, {"/moved.mp3", "error"},
        {"/missing.mp3", "error"},
    };
    for (const auto& c : cases) {
        // release is set before each fetch, so no route holds its body back.
        release = true;
        EXPECT_EQ(Fetch(srv.url(c.path)), c.want) << c.path;
    }
    // A closed port and a file address both give an error.
    EXPECT_EQ(Fetch("http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/a.mp3"), "error");
    EXPECT_EQ(Fetch("file:///etc/passwd"), "error");
}

TEST(ID3v2TagLength, Header) {
    auto len = [](const std::string& h) {
        return ID3v2TagLength(reinterpret_cast<const unsigned char*>(h.data()), h.size());
    };
    // The length is the decoded size plus the ten header bytes: 4086 + 10 = 4096, and 1 + 10 = 11.
    EXPECT_EQ(len(Id3Head(3, 4086)), 4096u);
    EXPECT_EQ(len(Id3Head(4, 1)), 11u);
    // Versions 2 and 5, a zero size, and a header cut to nine bytes all give 0.
    EXPECT_EQ(len(Id3Head(2, 4086)), 0u);
    EXPECT_EQ(len(Id3Head(5, 4086)), 0u);
    EXPECT_EQ(len(Id3Head(3, 0)), 0u);
    EXPECT_EQ(len(Id3Head(3, 4086).substr(0, 9)), 0u);
    std::string high = Id3Head(3, 0);
    high[6] = high[7] = high[8] = high[9] =
        char(0xFF); // the top bit of each group is not part of the size
    // Only the low seven bits of each byte count, so four 0xFF bytes give 0x0FFFFFFF, plus 10.
    EXPECT_EQ(len(high), 0x0FFFFFFFu + 10);
}

TEST_F(Mp3Server, BridgeAnswersTheAskingViewFromVKOnly) {
    TWebMP3InfoBP bp(TVKSite{"vk.com"});
    fake::FakeView a, b;
    a.url = b.url = "https://vk.com/audio";
    const std::string vk = "https://vk.com";
    // A name the bridge does not handle returns false. Every mp3 request is taken (true), even the
    // ones it then drops.
    EXPECT_FALSE(bp.putMessage(&a, fake::PageMessage(vk, "mp3_Other", {})));
    // Another site, a wrong argument list: taken, but nothing is fetched or sent.
    EXPECT_TRUE(bp.putMessage(
        &a, fake::PageMessage("http://localhost:1", msg::kMp3Request, {srv.url("/tag.mp3")})));
    // VK's origin claimed from a view that shows another site.
    fake::FakeView elsewhere;
    elsewhere.url = "https://evil.example/";
    EXPECT_TRUE(
        bp.putMessage(&elsewhere, fake::PageMessage(vk, msg::kMp3Request, {srv.url("/tag.mp3")})));
    // A non-string argument and two arguments are dropped as well.
    EXPECT_TRUE(bp.putMessage(&a, fake::PageMessage(vk, msg::kMp3Request, {int32_t(1)})));
    EXPECT_TRUE(
        bp.putMessage(&a, fake::PageMessage(vk, msg::kMp3Request, {srv.url("/a"), srv.url("/b")})));
    test::PumpFor(100ms);
    EXPECT_TRUE(a.sent.empty());
    EXPECT_TRUE(elsewhere.sent.empty());
    // CurBrowser stays null, so none of these requests started a fetch.
    EXPECT_EQ(bp.CurBrowser, nullptr);

    // A second request stops the first, which answers its own view first.
    bp.putMessage(&a, fake::PageMessage(vk, msg::kMp3Request, {srv.url("/nine.mp3")}));
    // Waits until the first fetch has a 200 status and is held at nine bytes.
    test::PumpUntil([&] { return bp.MP3Info->HttpCode == 200; }, 2s);
    // The request from view b stops the first one. View a gets its own completion with the
    // announced 100000 bytes and tag length 0, and b gets the 1000-byte answer.
    bp.putMessage(&b, fake::PageMessage(vk, msg::kMp3Request, {srv.url("/v2.mp3")}));
    ASSERT_TRUE(test::PumpUntil([&] { return b.count(msg::kMp3Done) == 1; }, 5s));
    ASSERT_EQ(a.count(msg::kMp3Done), 1);
    EXPECT_EQ(a.last(msg::kMp3Done)->GetInt(0), 100000);
    EXPECT_EQ(a.last(msg::kMp3Done)->GetInt(1), 0);
    EXPECT_EQ(b.last(msg::kMp3Done)->GetInt(0), 1000);

    // A redirect sends view a an error message with no arguments.
    bp.putMessage(&a, fake::PageMessage(vk, msg::kMp3Request, {srv.url("/moved.mp3")}));
    ASSERT_TRUE(test::PumpUntil([&] { return a.count(msg::kMp3Error) == 1; }, 5s));
    EXPECT_EQ(a.last(msg::kMp3Error)->GetSize(), 0u);
}

} // namespace
} // namespace zrv
