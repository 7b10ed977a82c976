// VK audio search: the id request, the search form and the parsing of the HTML answer.
#include "music/vk_parser.h"

#include <glib.h>

#include <cstdlib>

#include "core/charset.h"
#include "core/json_path.h"

namespace zrv {

namespace {

void AppendCodePoint(std::string& out, long long cp) {
    // No valid character for it: the replacement character keeps the text valid.
    if (cp <= 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    char buf[8];
    int n = g_unichar_to_utf8(gunichar(cp), buf);
    out.append(buf, size_t(n));
}

bool ParseNumber(const std::string& s, long long& v) {
    std::string digits = s;
    int base = 10;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0)
        digits = digits.substr(2), base = 16;
    else if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X' || digits[0] == '$'))
        digits = digits.substr(1), base = 16;
    if (digits.empty() || digits.size() > 8) return false;
    for (char c : digits)
        if (!g_ascii_isxdigit(c) || (base == 10 && !g_ascii_isdigit(c))) return false;
    v = std::strtoll(digits.c_str(), nullptr, base);
    return true;
}

std::string RemoveAll(std::string s, const std::string& what) {
    for (size_t p; (p = s.find(what)) != std::string::npos;)
        s.erase(p, what.size());
    return s;
}

} // namespace

std::string VKDecode(const std::string& text) {
    static const struct {
        const char* ref;
        const char* out;
    } named[] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "}, {"&quot;", "\""}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool done = false;
        for (auto& n : named)
            if (text.compare(i, std::char_traits<char>::length(n.ref), n.ref) == 0) {
                out += n.out;
                i += std::char_traits<char>::length(n.ref);
                done = true;
                break;
            }
        if (!done && text.compare(i, 2, "&#") == 0) {
            size_t semi = text.find(';', i + 2);
            long long cp = 0;
            if (semi != std::string::npos && semi - i <= 12 &&
                ParseNumber(text.substr(i + 2, semi - i - 2), cp)) {
                AppendCodePoint(out, cp);
                i = semi + 1;
                done = true;
            }
        }
        if (!done) out += text[i++]; // a lone "&" stays as it is
    }
    return out;
}

TVKParser::TVKParser(std::string vkBase, TCookieSource cookies)
    : base_(std::move(vkBase)), cookies_(std::move(cookies)), http_(std::make_unique<THTTPEasy>()),
      block_(R"re(<div class="audio  fl_l".+?>(.+?)<div class="duration fl_r">([0-9:]+?)</div>)re"),
      id_(R"re(<a name="(-?[0-9_]+?)"></a>)re"),
      info_(R"re(<input .+? id="audio_info.+?" value="(.+?),([0-9]+?)" />)re"),
      title_(R"re(<span class="title">(.+?)</span><span class="user")re"),
      artist_(R"re(<b><a .+? return false">(.+?)</a></b>)re"),
      link_(R"re(<a href="" onclick=".+?>)re") {
    Bind();
}

void TVKParser::Bind() {
    http_->onFinish = [this](THTTPEasy*) { Finished(); };
    http_->onFail = [this](THTTPEasy*) { Failed(); };
}

TVKParser::~TVKParser() {
    *alive_ = false;
}

void TVKParser::Abort() {
    ++gen_;
    req_ = Req::None;
    // A fresh client: dropping the old one ends its transfer without an event.
    auto cookie = http_->cookie;
    http_ = std::make_unique<THTTPEasy>();
    http_->cookie = cookie;
    Bind();
}

void TVKParser::getCurrentId() {
    unsigned gen = ++gen_;
    req_ = Req::Id;
    auto go = [this, gen, alive = std::weak_ptr<bool>(alive_)](const std::string& header) {
        if (alive.expired() || gen != gen_) return; // superseded while the store answered
        http_->cookie = header;
        http_->getAsync(base_ + "/feed2.php");
    };
    if (cookies_)
        cookies_(base_, go);
    else
        go("");
}

void TVKParser::searchMusic(const std::string& search_str) {
    curMusicSearch = search_str;
    if (vkid == -1) return;
    ++gen_;
    req_ = Req::Search;
    TPostData form;
    form.SetVal("act", "search");
    form.SetVal("al", "1");
    form.SetVal("gid", "0");
    form.SetVal("id", std::to_string(vkid));
    form.SetVal("offset", "0");
    form.SetVal("performer", "0");
    form.SetVal("q", search_str);
    form.SetVal("sort", "0");
    http_->postAsync(base_ + "/audio", form);
}

void TVKParser::Finished() {
    Req r = req_;
    req_ = Req::None;
    if (r == Req::Id) {
        auto json = ParseJsonLenient(http_->getUTF8Text());
        if (!json) {
            if (onError) onError(this);
            return;
        }
        const Json* id = JsonFind(*json, "user.id");
        vkid = id ? JsonAsInt(*id) : 0;
        if (onGetCurrentId) onGetCurrentId(this);
    } else if (r == Req::Search) {
        parseMusic(http_->getText(kAnsiCharset));
        if (onSearchMusic) onSearchMusic(this);
    }
}

void TVKParser::Failed() {
    req_ = Req::None;
    if (onError) onError(this);
}

std::string TVKParser::Clean(const std::string& s) {
    std::string t = RemoveAll(RemoveAll(s, "<span>"), "</span>");
    t = link_.ReplaceAll(t, "");
    return RemoveAll(t, "</a>");
}

void TVKParser::parseMusic(const std::string& data) {
    MusicSearchResult.clear();
    for (bool ok = block_.Exec(data); ok; ok = block_.ExecNext()) {
        std::string block = block_.Match(1);
        TVKAudioTrack t;
        if (id_.Exec(block)) t.ID = id_.Match(1);
        if (info_.Exec(block)) {
            t.URL = info_.Match(1);
            std::string d = info_.Match(2);
            t.Duration = d.size() <= 9 ? std::atoi(d.c_str()) : 0;
        }
        if (title_.Exec(block)) t.Title = VKDecode(Clean(title_.Match(1)));
        if (artist_.Exec(block)) t.Artist = VKDecode(Clean(artist_.Match(1)));
        MusicSearchResult.push_back(std::move(t));
    }
}

} // namespace zrv
