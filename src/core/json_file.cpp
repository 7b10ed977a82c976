// Lenient JSON reading and the compact pure-ASCII form every store file is written in.
#include "core/json_file.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

#include "core/atomic_file.h"
#include "core/json_ascii.h"

namespace zrv {

namespace {

// Removes comments and trailing commas outside strings. Only used when the
// strict parse fails, so well-formed files pay nothing for it.
std::string StripLeniencies(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    const size_t n = in.size();
    while (i < n) {
        char c = in[i];
        if (c == '"') {
            size_t start = i++;
            while (i < n && in[i] != '"')
                i += (in[i] == '\\') ? 2 : 1;
            i = std::min(i + 1, n);
            out.append(in, start, i - start);
        } else if (c == '/' && i + 1 < n && in[i + 1] == '/') {
            while (i < n && in[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && in[i + 1] == '*') {
            size_t end = in.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
            out += ' ';
        } else if (c == ',') {
            // A comma followed only by blanks/comments and a closing bracket is dropped.
            size_t j = i + 1;
            for (;;) {
                while (j < n && std::isspace(static_cast<unsigned char>(in[j])))
                    ++j;
                if (j + 1 < n && in[j] == '/' && in[j + 1] == '/') {
                    while (j < n && in[j] != '\n')
                        ++j;
                } else if (j + 1 < n && in[j] == '/' && in[j + 1] == '*') {
                    size_t end = in.find("*/", j + 2);
                    j = end == std::string::npos ? n : end + 2;
                } else {
                    break;
                }
            }
            if (j < n && (in[j] == '}' || in[j] == ']')) {
                ++i;
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

const char* const kSetAsideStamped = ".bad-";

// Keeps the newest kSetAsideKept of the time-stamped copies of `path`. The
// stamps sort by time, so the names do too.
void DropOldSetAsideCopies(const std::string& path) {
    size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string prefix =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + kSetAsideStamped;
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    if (!d) return;
    std::vector<std::string> copies;
    while (const gchar* name = g_dir_read_name(d))
        if (std::string_view(name).starts_with(prefix)) copies.emplace_back(name);
    g_dir_close(d);
    if (copies.size() <= kSetAsideKept) return;
    std::sort(copies.begin(), copies.end());
    for (size_t i = 0; i + kSetAsideKept < copies.size(); ++i)
        ::unlink((dir + "/" + copies[i]).c_str());
}

} // namespace

std::optional<Json> ParseJsonLenient(const std::string& text) {
    Json v = Json::parse(text, nullptr, false, true);
    if (!v.is_discarded()) return v;
    v = Json::parse(StripLeniencies(text), nullptr, false, true);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

std::string DumpJsonAscii(const Json& value) {
    // nlohmann's own ASCII mode formats every escape through snprintf; dumping
    // UTF-8 and escaping it in one pass is several times faster.
    return EscapeNonAscii(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

JsonFileResult ReadJsonFile(const std::string& path, bool setAsideBroken) {
    JsonFileResult r;
    auto text = ReadWholeFile(path);
    if (!text) return r;
    auto parsed = ParseJsonLenient(*text);
    if (parsed) {
        r.status = JsonLoad::Ok;
        r.value = std::move(*parsed);
        return r;
    }
    r.status = JsonLoad::Broken;
    if (setAsideBroken) SetAsideFile(path);
    return r;
}

void SetAsideFile(const std::string& path) {
    if (!FileExists(path)) return;
    // The first broken copy keeps the plain name: it is usually the one worth
    // rescuing (the file as it was when things first went wrong). Later ones
    // carry the time they were found and never replace an earlier copy.
    std::string target = path + ".bad";
    if (FileExists(target)) {
        GDateTime* now = g_date_time_new_now_local();
        gchar* stamp = g_date_time_format(now, "%Y%m%d-%H%M%S-%f");
        g_date_time_unref(now);
        const std::string base = path + kSetAsideStamped + stamp;
        g_free(stamp);
        target = base;
        for (int n = 2; FileExists(target); ++n)
            target = base + "-" + std::to_string(n);
    }
    if (std::rename(path.c_str(), target.c_str()) != 0) return;
    SyncParentDir(path);
    DropOldSetAsideCopies(path);
}

bool WriteJsonFile(const std::string& path, const Json& value) {
    return WriteFileAtomic(path, DumpJsonAscii(value));
}

} // namespace zrv
