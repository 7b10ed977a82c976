// The VK answer parser against a plain reading of its patterns, on many damaged answers.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "core/regex.h"
#include "music/vk_parser.h"
#include "support/test_support.h"

using namespace zrv;

namespace {

// The answer parsed the slow, obvious way: every field pattern run on a copy of its block.
struct TReference {
    TZrvRegex block{
        R"re(<div class="audio  fl_l".+?>(.+?)<div class="duration fl_r">([0-9:]+?)</div>)re"};
    TZrvRegex id{R"re(<a name="(-?[0-9_]+?)"></a>)re"};
    TZrvRegex info{R"re(<input .+? id="audio_info.+?" value="(.+?),([0-9]+?)" />)re"};
    TZrvRegex title{R"re(<span class="title">(.+?)</span><span class="user")re"};
    TZrvRegex artist{R"re(<b><a .+? return false">(.+?)</a></b>)re"};
    TZrvRegex link{R"re(<a href="" onclick=".+?>)re"};

    static std::string RemoveAll(std::string s, const std::string& what) {
        for (size_t p; (p = s.find(what)) != std::string::npos;)
            s.erase(p, what.size());
        return s;
    }
    std::string Clean(const std::string& s) {
        std::string t = RemoveAll(RemoveAll(s, "<span>"), "</span>");
        return RemoveAll(link.ReplaceAll(t, ""), "</a>");
    }
    TVKAudioTracks Parse(const std::string& data) {
        TVKAudioTracks out;
        for (bool ok = block.Exec(data); ok; ok = block.ExecNext()) {
            std::string b = block.Match(1);
            TVKAudioTrack t;
            if (id.Exec(b)) t.ID = id.Match(1);
            if (info.Exec(b)) {
                t.URL = info.Match(1);
                std::string d = info.Match(2);
                t.Duration = d.size() <= 9 ? std::stoi(d) : 0;
            }
            if (title.Exec(b)) t.Title = VKDecode(Clean(title.Match(1)));
            if (artist.Exec(b)) t.Artist = VKDecode(Clean(artist.Match(1)));
            out.push_back(t);
        }
        return out;
    }
};

std::string Show(const TVKAudioTrack& t) {
    return "[" + t.ID + "][" + t.URL + "][" + std::to_string(t.Duration) + "][" + t.Artist + "][" +
           t.Title + "]";
}

} // namespace

TEST(VKParser, AgreesWithThePatternsOnDamagedAnswers) {
    const std::string answer =
        test::ReadFile(std::string(ZRV_SOURCE_DIR) + "/tests/music/fixtures/vk_search.html");
    ASSERT_FALSE(answer.empty());
    // Pieces that make or break the marks the fields are found by, nest markup to be cleaned,
    // and cut rows short.
    const char* pieces[] = {
        "<span>", "</span>", "</a>", "<a href=\"\" onclick=\"x\">", "<a href=\"\" onclick=\"", ">",
        "&amp;", "&#1040;", "<sp", "an>", "</", "a>", "\"", ",", "7", "_", "-", "\n", "Ж",
        "<div class=\"duration fl_r\">1:00</div>", "<div class=\"audio  fl_l\" x>", "<a name=\"",
        "\"></a>", "<span class=\"title\">", "</span><span class=\"user\"", "<b><a ",
        " return false\">", "</a></b>", "<input ", " id=\"audio_info", "\" value=\"", "\" />",
        // empty fields, which their patterns never take
        "<span class=\"title\"></span><span class=\"user\"", " return false\"></a></b>",
        "<a name=\"\"></a>", "\" value=\",1\" />", "<a href=\"\" onclick=\">"};
    std::mt19937 rng(20240611);
    TVKParser parser("http://127.0.0.1:1", {});
    TReference ref;
    size_t withAllFields = 0, rows = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = answer;
        for (int n = int(rng() % 10); n > 0; --n) {
            size_t at = rng() % (text.size() + 1);
            if (rng() % 3 == 0)
                text.erase(at, rng() % 24);
            else
                text.insert(at, pieces[rng() % std::size(pieces)]);
        }
        if (round % 3 == 1) text = text.substr(rng() % (text.size() + 1));
        // Broken bytes as a windows-1251 page never has them after decoding.
        if (round % 5 == 4) text.insert(rng() % (text.size() + 1), "\xD0");
        parser.parseMusic(text);
        TVKAudioTracks want = ref.Parse(text);
        ASSERT_EQ(parser.MusicSearchResult.size(), want.size()) << text;
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(Show(parser.MusicSearchResult[i]), Show(want[i])) << text;
            const auto& t = want[i];
            withAllFields +=
                !t.ID.empty() && !t.URL.empty() && !t.Title.empty() && !t.Artist.empty();
        }
        rows += want.size();
    }
    // The damage must leave most rows whole, or the comparison says little.
    EXPECT_GT(withAllFields, rows / 2);
}

// A hostile VK answer (openings of the rows the parser looks for, never
// closed, 2 MB of them) is parsed to nothing within a second.
TEST(VKParser, HostileAnswerEndsQuickly) {
    zrv::TVKParser parser("http://127.0.0.1:1", {});
    for (const std::string piece : {"<div class=\"audio  fl_l\" x>",
                                    "<div class=\"audio  fl_l\"><div class=\"duration fl_r\">1"}) {
        std::string answer;
        while (answer.size() < 2'000'000)
            answer += piece;
        auto t0 = std::chrono::steady_clock::now();
        parser.parseMusic(answer);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1)) << piece;
        EXPECT_TRUE(parser.MusicSearchResult.empty());
    }
}
