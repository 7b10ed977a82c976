// VK answer and album list parsing against a bare PCRE2 count of the block pattern over the same
// text.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/charset.h"
#include "music/albums_parser.h"
#include "music/vk_parser.h"

namespace {

// The peer: JIT-compiled PCRE2 counting matches, nothing else.
size_t BareCount(const char* pattern, const std::string& text) {
    int err = 0;
    PCRE2_SIZE off = 0;
    // DOTALL lets . cross the newlines inside each block; MATCH_INVALID_UTF lets matching go on
    // over bytes that are not valid UTF-8.
    pcre2_code* re =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                      PCRE2_DOTALL | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &err, &off, nullptr);
    pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
    size_t n = 0, start = 0;
    while (pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0, md,
                       nullptr) > 0) {
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        ++n;
        // The next search starts at the match's end; an empty match (e.g. ov = {5, 5}) moves on to
        // 6 so the loop cannot repeat at the same offset.
        start = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
    }
    pcre2_match_data_free(md);
    pcre2_code_free(re);
    return n;
}

std::string VkAnswer() {
    std::string out = "<div id=\"search_list\">";
    // Blocks are added until the text reaches 1 MiB (1048576 bytes); the id for i = 3 is "3_21".
    for (int i = 0; out.size() < (1u << 20); ++i) {
        std::string id = std::to_string(i) + "_" + std::to_string(i * 7);
        out += "<div class=\"audio  fl_l\" id=\"audio" + id + "\">\n  <a name=\"" + id +
               "\"></a>\n  <input type=\"hidden\" id=\"audio_info" + id +
               "\" value=\"http://cs1.vk.test/u/" + id +
               ".mp3,215\" />\n  <b><a href=\"/search\" onclick=\"Audio.search(this); return "
               "false\">Artist <span>" +
               std::to_string(i) +
               "</span></a></b> &ndash; <span class=\"title\"><a href=\"\" "
               "onclick=\"lyrics();\">Song &amp; Dance &#1040;</a></span><span "
               "class=\"user\"></span>\n<div class=\"duration fl_r\">3:35</div>\n</div>\n";
    }
    return out + "</div>";
}

std::vector<std::string> AlbumPages() {
    std::vector<std::string> pages;
    // 40 pages of 20 items each, 800 album items in all, each page naming itself as selected and
    // linking to page 40.
    for (int p = 1; p <= 40; ++p) {
        std::string t = "<html><body><ul class=\"album-list\">";
        for (int i = 0; i < 20; ++i)
            t +=
                "<li class=\"album-grid-item album-list-item js-link-block\">\n<meta "
                "content=\"http://img/i/u/300x300/a.png\" itemprop=\"image\" />\n<h3>Album &amp; " +
                std::to_string(i) +
                "</h3>\n<time datetime=\"1999-12-31\">x</time>\n<a href=\"/music/A/Album\"  "
                "class=\"link-reference\">a</a>\n</li>\n";
        t += "</ul><span class=\"btn btn--small whittle-pagination-selected\">" +
             std::to_string(p) +
             "</span><span>…</span><a href=\"/m?order=date&amp;page=40\">40</a></body></html>";
        pages.push_back(t);
    }
    return pages;
}

using Clock = std::chrono::steady_clock;

void BM_VkAnswerVsBareCount(benchmark::State& state) {
    // The text passes through both charset conversions before any timing, so the parser and the
    // bare count see the same converted text.
    const std::string text = zrv::AnsiToUtf8(zrv::Utf8ToAnsi(VkAnswer()));
    zrv::TVKParser parser("http://127.0.0.1:1", {});
    double ours = 0, peer = 0;
    for (auto _ : state) {
        // Both sides run back to back in each iteration; their times are summed over all
        // iterations and only the ratio is reported, above 1 meaning the parser is slower.
        auto t0 = Clock::now();
        parser.parseMusic(text);
        auto t1 = Clock::now();
        size_t n = BareCount(
            R"(<div class="audio  fl_l".+?>(.+?)<div class="duration fl_r">([0-9:]+?)</div>)",
            text);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(n);
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    // The track count comes from the last parse; the parser is made once outside the loop.
    state.counters["tracks"] = double(parser.MusicSearchResult.size());
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_VkAnswerVsBareCount)->Unit(benchmark::kMillisecond);

void BM_AlbumListVsBareCount(benchmark::State& state) {
    const auto pages = AlbumPages();
    double ours = 0, peer = 0;
    size_t albums = 0;
    for (auto _ : state) {
        // A fresh list per iteration, so albums is the count from one pass over the 40 pages.
        std::vector<zrv::TMusicAlbum> list;
        auto t0 = Clock::now();
        for (const auto& p : pages)
            zrv::ParseAlbumListPage(p, "http://ru", list);
        auto t1 = Clock::now();
        size_t n = 0;
        for (const auto& p : pages)
            n += BareCount(R"(<li class=".*?album-list-item.*?">(.*?)</li>)", p);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(n);
        albums = list.size();
        ours += std::chrono::duration<double>(t1 - t0).count();
        peer += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["albums"] = double(albums);
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_AlbumListVsBareCount)->Unit(benchmark::kMillisecond);

} // namespace
