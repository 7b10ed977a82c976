// Album lists page by page, album pages into tracks, and the artist page's biography and record.
#include "music/albums_parser.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/html_decode.h"
#include "core/json_path.h"
#include "core/post_data.h"
#include "core/regex.h"
#include "music/vk_parser.h"

namespace zrv {

// The patterns are compiled once; like all parsing here they are used on the
// main thread only (a TZrvRegex keeps its last subject).

namespace {

// Numbers as the pages write them: unreadable text reads as 0.
int ReadInt(const std::string& s) {
    // At most nine digits, so atoi cannot overflow an int (999999999 fits); "", "12a" or "-3" read
    // as 0.
    if (s.empty() || s.size() > 9) return 0;
    for (char c : s)
        if (!g_ascii_isdigit(c)) return 0;
    return std::atoi(s.c_str());
}

// The chosen group of the first match, or an empty string when the pattern does not match.
std::string Group(TZrvRegex& re, const std::string& text, int g = 1) {
    return re.Exec(text) ? re.Match(g) : std::string();
}

// Only the first occurrence is replaced; without one the text comes back unchanged.
std::string ReplaceFirst(std::string s, const std::string& what, const std::string& with) {
    size_t p = s.find(what);
    if (p != std::string::npos) s.replace(p, what.size(), with);
    return s;
}

} // namespace

// Traced: "1999-11-02" gives year 1999, day "02" then "2", month "11", so "2 Ноябрь 1999".
// "2012-03" has no dash after the month, so monthRe fails and only "2012" comes back. "2012-00-07"
// shows month "0".
std::string DateText(const std::string& d) {
    static const char* const months[] = {"Январь",   "Февраль", "Март",   "Апрель",
                                         "Май",      "Июнь",    "Июль",   "Август",
                                         "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    static TZrvRegex yearRe("([0-9]{4})[-]?"), dayRe("-[0-9]{2}-([0-9]{2})"),
        monthRe("-([0-9]{2})-");
    std::string year = Group(yearRe, d), day = Group(dayRe, d), month = Group(monthRe, d);
    if (day.size() > 1 && day[0] == '0') day.erase(0, 1);
    if (month.size() > 1 && month[0] == '0') month.erase(0, 1);
    if (month.empty()) return year;
    int m = ReadInt(month);
    // A month with no name (00, 13..) is shown as its number.
    std::string name = m >= 1 && m <= 12 ? months[m - 1] : month;
    return day + " " + name + " " + year;
}

TAlbumListPage ParseAlbumListPage(const std::string& text, const std::string& ruBase,
                                  std::vector<TMusicAlbum>& albums) {
    static TZrvRegex curRe(
        R"re(<span class="btn btn--small whittle-pagination-selected">([0-9]+)</span>)re");
    static TZrvRegex lastRe(R"re(<span>…</span><a href=.*?order=date&amp;page=([0-9]+)")re");
    static TZrvRegex itemRe(R"re(<li class=".*?album-list-item.*?">(.*?)</li>)re");
    static TZrvRegex titleRe(R"re(<h3>(.*?)</h3>)re");
    static TZrvRegex imageRe(R"re(<meta content="([^"]*?)" itemprop="image" />)re");
    static TZrvRegex timeRe(R"re(<time datetime="([0-9-]+)">)re");
    static TZrvRegex linkRe(R"re(<a href="(/music/[^"]+?)" +?class="link-reference">)re");
    TAlbumListPage page;
    // The patterns match digits only, so atoi is safe here; a number longer than nine digits reads
    // as 1.
    auto number = [](const std::string& s) { return s.size() > 9 ? 1 : std::atoi(s.c_str()); };
    if (curRe.Exec(text)) page.current = number(curRe.Match(1));
    if (lastRe.Exec(text)) page.last = number(lastRe.Match(1));
    // Exec then ExecNext walk the successive items; the inner patterns are run on the item text
    // alone, so one album's fields never come from its neighbour.
    for (bool ok = itemRe.Exec(text); ok; ok = itemRe.ExecNext()) {
        std::string item = itemRe.Match(1);
        TMusicAlbum a;
        a.title = VKDecode(Group(titleRe, item));
        // The cover address is switched to the 34-pixel size the row shows; an address without
        // "/300x300/" is kept as is.
        a.imagesrc = ReplaceFirst(Group(imageRe, item), "/300x300/", "/34/");
        // Albums without a time tag keep relizedate empty.
        if (timeRe.Exec(item)) a.relizedate = "Дата выпуска: " + DateText(timeRe.Match(1));
        if (linkRe.Exec(item)) a.tracklisturl = ruBase + linkRe.Match(1);
        albums.push_back(std::move(a));
    }
    return page;
}

std::vector<TMusicTrack> ParseAlbumPage(const std::string& text) {
    static TZrvRegex rowRe(R"re(<tr class="(.*?)</tr>)re");
    static TZrvRegex artistRe(R"re("[ ]+>([^><]*?)</a> - <a href=")re");
    static TZrvRegex nameRe(R"re(<span itemprop="name">(.*?)</span>)re");
    static TZrvRegex durRe(R"re(<td class="durationCell">[\n\s]*?([0-9:]+))re");
    std::vector<TMusicTrack> tracks;
    for (bool ok = rowRe.Exec(text); ok; ok = rowRe.ExecNext()) {
        std::string row = rowRe.Match(1);
        TMusicTrack t;
        // Tracks are numbered from 1 in page order, not by any number on the page.
        t.number = int(tracks.size()) + 1;
        t.trackartist = VKDecode(Group(artistRe, row));
        t.title = VKDecode(Group(nameRe, row));
        if (durRe.Exec(row)) {
            std::string d = durRe.Match(1);
            size_t colon = d.find(':');
            // "3:45" gives 3*60 + 45 = 225; at most two digits follow the colon, so "3:456" also
            // gives 225; "4" gives 240. The long long and the clamp hold up to 999999999 minutes.
            long long secs =
                colon != std::string::npos
                    ? ReadInt(d.substr(0, colon)) * 60LL + ReadInt(d.substr(colon + 1, 2))
                    : ReadInt(d) * 60LL; // minutes without seconds
            t.duration = int(std::min<long long>(secs, INT32_MAX));
        }
        tracks.push_back(std::move(t));
    }
    return tracks;
}

std::string BiographyText(const std::string& page) {
    static TZrvRegex wikiRe(R"re(<div id="wiki">.*</div><!-- #wiki -->)re");
    if (!wikiRe.Exec(page)) return kNoBiography;
    // The greedy pattern spans from the wiki div to its end marker.
    std::string t = wikiRe.Match(0);
    std::string flat;
    for (char c : t)
        if (c != '\r' && c != '\n') flat += c;
    // Order matters: the page's own line breaks go first so only <br> tags make breaks, breaks
    // become CR LF before the other tags are dropped, and entities are decoded last so a decoded
    // "<" is not taken for a tag.
    static TZrvRegex blanks("  +"), br("<br.*?/?>"), tag("<.*?>");
    flat = blanks.ReplaceAll(flat, " ");
    flat = br.ReplaceAll(flat, "\r\n");
    flat = tag.ReplaceAll(flat, "");
    static const THTMLDecode decoder;
    flat = decoder.Convert(flat);
    // g_strstrip trims the strdup'd copy in place; it is freed once copied out.
    gchar* s = g_strstrip(g_strdup(flat.c_str()));
    std::string out(s);
    g_free(s);
    return out;
}

bool ParseArtistRecord(const std::string& page, std::string& name, std::string& image) {
    // The capture ends at the first "}}" followed by ")" or ";", the end of the record's object.
    static TZrvRegex re(R"re(LFM.set[(]"ParentResource", ({.+?}})[);])re");
    if (!re.Exec(page)) return false;
    auto json = ParseJsonLenient(re.Match(1));
    if (!json || !json->is_object()) return false;
    name = JsonStr(*json, "name");
    const Json* img = JsonFind(*json, "image.largesquare");
    // A missing or non-string picture leaves image empty while the call still succeeds.
    image = img && img->is_string() ? img->get<std::string>() : "";
    return true;
}

TAlbums_parser::TAlbums_parser(TAlbumsModel& albums, std::string ruBase, std::string mainBase)
    : Albums(albums), Http(std::make_unique<THTTPEasy>()), ru_(std::move(ruBase)),
      main_(std::move(mainBase)) {
    Http->onFinish = [this](THTTPEasy*) { Finished(); };
    // Without an answer nothing follows; the frame stays as it was.
    Http->onFail = [this](THTTPEasy*) { req_ = Req::None; };
}

void TAlbums_parser::GetAlbums(int Page) {
    // A first page (or anything lower) starts over with an empty album list; later pages append.
    if (Page <= 1) {
        Page = 1;
        Albums.Albums.clear();
    }
    requestedPage_ = Page;
    req_ = Req::List;
    Http->getAsync(ru_ + "/music/" + UrlEncodeStrict(Albums.Atrist) +
                   "/+albums?order=date&page=" + std::to_string(Page));
}

void TAlbums_parser::GetAlbumTracks(int index) {
    if (index < 0 || size_t(index) >= Albums.Albums.size()) return;
    CurAlbum = index;
    // The album's old tracks are dropped before the request, so the row sees none until the page
    // is parsed.
    Albums.Albums[size_t(index)].tracks.clear();
    req_ = Req::Tracks;
    Http->getAsync(main_ + "/music/" + UrlEncodeStrict(Albums.Atrist) + "/" +
                   UrlEncodeStrict(Albums.Albums[size_t(index)].title));
}

void TAlbums_parser::Finished() {
    Req r = req_;
    // Reset before parsing, because GetAlbums below sets req_ again for the next page.
    req_ = Req::None;
    if (r == Req::List) {
        TAlbumListPage p = ParseAlbumListPage(Http->getUTF8Text(), ru_, Albums.Albums);
        // Only ever forward: a page that names itself wrongly must not loop.
        if (p.current < p.last && p.current + 1 > requestedPage_)
            GetAlbums(p.current + 1);
        else if (onAlbumsEnd)
            onAlbumsEnd(this);
    } else if (r == Req::Tracks) {
        // Checked again because the album list can shrink while the request is out.
        if (CurAlbum >= 0 && size_t(CurAlbum) < Albums.Albums.size())
            Albums.Albums[size_t(CurAlbum)].tracks = ParseAlbumPage(Http->getUTF8Text());
        if (onAlbumTracksEnd) onAlbumTracksEnd(this);
    }
}

} // namespace zrv
