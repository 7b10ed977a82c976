// VK audio search: the id request, the search form and the parsing of the HTML answer.
#include "music/vk_parser.h"

#include <glib.h>

#include <cstdint>
#include <cstring>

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

// A character number: decimal, or hexadecimal after "0x", "x" or "$"; at most 8 digits.
bool ParseNumber(std::string_view digits, long long& v) {
    int base = 10;
    if (digits.substr(0, 2) == "0x" || digits.substr(0, 2) == "0X")
        digits.remove_prefix(2), base = 16;
    else if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X' || digits[0] == '$'))
        digits.remove_prefix(1), base = 16;
    if (digits.empty() || digits.size() > 8) return false;
    v = 0;
    for (char c : digits) {
        if (!g_ascii_isxdigit(c) || (base == 10 && !g_ascii_isdigit(c))) return false;
        v = v * base + g_ascii_xdigit_value(c);
    }
    return true;
}

constexpr size_t npos = std::string_view::npos;

// Where `what` first occurs in `text` at or after `from`. The spans searched are short and full
// of "<", where a scan for the first byte with a quick look at the next three beats memmem.
size_t Find(std::string_view text, std::string_view what, size_t from) {
    if (from > text.size()) return npos;
    if (what.size() < 4) return text.find(what, from);
    if (text.size() - from < what.size()) return npos;
    const char* p = text.data() + from;
    const char* last = text.data() + text.size() - what.size();
    uint32_t head, here;
    std::memcpy(&head, what.data(), 4);
    while (p <= last) {
        p = static_cast<const char*>(std::memchr(p, what[0], size_t(last - p) + 1));
        if (!p) return npos;
        std::memcpy(&here, p, 4);
        if (here == head && std::memcmp(p + 4, what.data() + 4, what.size() - 4) == 0)
            return size_t(p - text.data());
        ++p;
    }
    return npos;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The end of the run of digits (or of `also`, when given) that starts at `at`.
size_t SkipDigits(std::string_view s, size_t at, char also = 0) {
    while (at < s.size() && (IsDigit(s[at]) || (also && s[at] == also)))
        ++at;
    return at;
}

bool StartsAt(std::string_view s, size_t at, std::string_view what) {
    return at <= s.size() && s.substr(at, what.size()) == what;
}

// Removes `what` until none is left, also where a removal joins two pieces into a new one. A
// new occurrence must reach over the cut, so the search goes on just before it.
void RemoveAll(std::string& s, std::string_view what) {
    size_t from = 0;
    for (size_t p; (p = Find(s, what, from)) != npos;) {
        s.erase(p, what.size());
        from = p >= what.size() ? p - what.size() + 1 : 0;
    }
}

// The fields of an audio block are found by plain searches that give exactly what their
// patterns give. A block is what the block pattern's "(.+?)" took, so it is valid UTF-8 (the
// pattern's "." takes whole characters only) and every ASCII mark found in it sits on a
// character boundary; "at least one character" before a mark that starts with an ASCII byte is
// then "at least one byte". Where the shortest choice of a ".+?" fails, a longer one (or a later
// start) leaves only fewer places for what follows, so it fails too: the first finds decide.

// <a name="(-?[0-9_]+?)"></a>
bool FindId(std::string_view b, std::string_view& id) {
    constexpr std::string_view lead = "<a name=\"", tail = "\"></a>";
    for (size_t at = Find(b, lead, 0); at != npos; at = Find(b, lead, at + 1)) {
        size_t from = at + lead.size();
        size_t digits = from < b.size() && b[from] == '-' ? from + 1 : from;
        size_t end = SkipDigits(b, digits, '_');
        if (end > digits && StartsAt(b, end, tail)) {
            id = b.substr(from, end - from);
            return true;
        }
    }
    return false;
}

// <input .+? id="audio_info.+?" value="(.+?),([0-9]+?)" />
bool FindInfo(std::string_view b, std::string_view& url, std::string_view& seconds) {
    constexpr std::string_view lead = "<input ", idMark = " id=\"audio_info",
                               valueMark = "\" value=\"", tail = "\" />";
    size_t at = Find(b, lead, 0);
    if (at == npos) return false;
    size_t id = Find(b, idMark, at + lead.size() + 1);
    if (id == npos) return false;
    size_t value = Find(b, valueMark, id + idMark.size() + 1);
    if (value == npos) return false;
    size_t from = value + valueMark.size();
    for (size_t comma = Find(b, ",", from + 1); comma != npos; comma = Find(b, ",", comma + 1)) {
        size_t end = SkipDigits(b, comma + 1);
        if (end > comma + 1 && StartsAt(b, end, tail)) {
            url = b.substr(from, comma - from);
            seconds = b.substr(comma + 1, end - comma - 1);
            return true;
        }
    }
    return false;
}

// <span class="title">(.+?)</span><span class="user"
bool FindTitle(std::string_view b, std::string_view& title) {
    constexpr std::string_view lead = "<span class=\"title\">",
                               tail = "</span><span class=\"user\"";
    size_t at = Find(b, lead, 0);
    if (at == npos) return false;
    size_t from = at + lead.size(), end = Find(b, tail, from + 1);
    if (end == npos) return false;
    title = b.substr(from, end - from);
    return true;
}

// <b><a .+? return false">(.+?)</a></b>
bool FindArtist(std::string_view b, std::string_view& artist) {
    constexpr std::string_view lead = "<b><a ", mark = " return false\">", tail = "</a></b>";
    size_t at = Find(b, lead, 0);
    if (at == npos) return false;
    size_t m = Find(b, mark, at + lead.size() + 1);
    if (m == npos) return false;
    size_t from = m + mark.size(), end = Find(b, tail, from + 1);
    if (end == npos) return false;
    artist = b.substr(from, end - from);
    return true;
}

// Every match of <a href="" onclick=".+?> taken out, left to right, in place; the text is valid
// UTF-8. Kept text slides down to `w`; the text from `r` on is still unread.
void RemoveLyricsLinks(std::string& s) {
    constexpr std::string_view lead = "<a href=\"\" onclick=\"";
    size_t w = npos, r = 0;
    for (size_t at = Find(s, lead, 0); at != npos; at = Find(s, lead, r)) {
        size_t close = Find(s, ">", at + lead.size() + 1);
        if (close == npos) break; // nor will any later link close
        if (w == npos) {
            w = at;
        } else {
            std::memmove(&s[w], &s[r], at - r);
            w += at - r;
        }
        r = close + 1;
    }
    if (w == npos) return;
    size_t rest = s.size() - r;
    if (rest) std::memmove(&s[w], &s[r], rest);
    s.resize(w + rest);
}

} // namespace

void VKDecodeTo(std::string_view text, std::string& out) {
    static const struct {
        std::string_view ref;
        const char* out;
    } named[] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "}, {"&quot;", "\""}};
    out.clear();
    for (size_t i = 0; i < text.size();) {
        size_t amp = text.find('&', i);
        if (amp == npos) amp = text.size();
        out.append(text, i, amp - i); // the plain run up to the next reference
        i = amp;
        if (i == text.size()) break;
        bool done = false;
        for (auto& n : named)
            if (text.compare(i, n.ref.size(), n.ref) == 0) {
                out += n.out;
                i += n.ref.size();
                done = true;
                break;
            }
        if (!done && text.compare(i, 2, "&#") == 0) {
            size_t semi = text.find(';', i + 2);
            long long cp = 0;
            if (semi != npos && semi - i <= 12 &&
                ParseNumber(text.substr(i + 2, semi - i - 2), cp)) {
                AppendCodePoint(out, cp);
                i = semi + 1;
                done = true;
            }
        }
        if (!done) out += text[i++]; // a lone "&" stays as it is
    }
}

std::string VKDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    VKDecodeTo(text, out);
    return out;
}

TVKParser::TVKParser(std::string vkBase, TCookieSource cookies)
    : base_(std::move(vkBase)), cookies_(std::move(cookies)), http_(std::make_unique<THTTPEasy>()),
      block_(
          R"re(<div class="audio  fl_l".+?>(.+?)<div class="duration fl_r">([0-9:]+?)</div>)re") {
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

// The field's text with its markup taken out, in a buffer reused from field to field.
std::string_view TVKParser::Clean(std::string_view s) {
    scratch_.assign(s);
    if (s.find('<') == npos) return scratch_; // every removal starts with "<"
    RemoveAll(scratch_, "<span>");
    RemoveAll(scratch_, "</span>");
    RemoveLyricsLinks(scratch_);
    RemoveAll(scratch_, "</a>");
    return scratch_;
}

std::string TVKParser::CleanAndDecode(std::string_view s) {
    std::string_view clean = Clean(s);
    if (clean.find('&') == npos) return std::string(clean);
    VKDecodeTo(clean, decoded_);
    return decoded_; // a copy of its own size, short ones without an allocation
}

// Blocks are matched in place in the answer; their fields are read from each block's span.
void TVKParser::parseMusic(const std::string& data) {
    MusicSearchResult.clear();
    for (bool ok = block_.ExecView(data); ok; ok = block_.ExecNext()) {
        std::string_view block = block_.MatchView(1), a, b;
        TVKAudioTrack& t = MusicSearchResult.emplace_back();
        if (FindId(block, a)) t.ID = a;
        if (FindInfo(block, a, b)) {
            t.URL = a;
            if (b.size() <= 9) // all digits, so it fits
                for (char c : b)
                    t.Duration = t.Duration * 10 + (c - '0');
        }
        if (FindTitle(block, a)) t.Title = CleanAndDecode(a);
        if (FindArtist(block, a)) t.Artist = CleanAndDecode(a);
    }
}

} // namespace zrv
