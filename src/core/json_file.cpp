// Lenient JSON reading and the compact pure-ASCII form every store file is written in.
#include "core/json_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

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
    std::rename(path.c_str(), (path + ".bad").c_str());
}

bool WriteJsonFile(const std::string& path, const Json& value) {
    return WriteFileAtomic(path, DumpJsonAscii(value));
}

} // namespace zrv
