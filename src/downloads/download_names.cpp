// Names of downloaded files.
#include "downloads/download_names.h"

#include <glib.h>

#include <cstdio>

#include "core/atomic_file.h"

namespace zrv {

std::string FileNameFromURL(const std::string& url) {
    std::string name = url;
    if (url.size() > 1) {
        size_t slash = url.rfind('/', url.size() - 2);
        if (slash != std::string::npos) name = url.substr(slash + 1);
    }
    size_t q = name.find('?');
    if (q != std::string::npos) name.erase(q);
    return name;
}

std::string CleanFileName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        switch (c) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '\'':
        case '?':
        case '"':
        case '|':
        case '\r':
        case '\n':
        case '\t':
            c = '_';
            break;
        default:
            break;
        }
    }
    return out;
}

std::string SafePathComponent(const std::string& name) {
    std::string out = CleanFileName(name);
    // A NUL would cut the path short in every system call.
    for (char& c : out)
        if (c == '\0') c = '_';
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

namespace {

void AppendUtf8(std::string& out, gunichar c) {
    char buf[8];
    int n = g_unichar_to_utf8(c, buf);
    out.append(buf, static_cast<size_t>(n));
}

// The entity at `pos` ("&..."): how many bytes it takes, and its text.
size_t MatchEntity(const std::string& s, size_t pos, std::string& text) {
    static const struct {
        const char* name;
        const char* text;
    } kNamed[] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "}, {"&quot;", "\""}};
    for (const auto& e : kNamed) {
        if (s.compare(pos, std::char_traits<char>::length(e.name), e.name) == 0) {
            text = e.text;
            return std::char_traits<char>::length(e.name);
        }
    }
    if (s.compare(pos, 2, "&#") != 0) return 0;
    size_t i = pos + 2;
    uint32_t code = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - pos < 12) {
        code = code * 10 + static_cast<uint32_t>(s[i] - '0');
        ++i;
    }
    if (i == pos + 2 || i >= s.size() || s[i] != ';') return 0;
    // Only characters a file name can hold: no NUL, no surrogate halves.
    if (code == 0 || code > 0x10FFFF || !g_unichar_validate(code)) return 0;
    text.clear();
    AppendUtf8(text, code);
    return i + 1 - pos;
}

} // namespace

std::string DecodeHTMLEntities(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        std::string text;
        size_t n = name[i] == '&' ? MatchEntity(name, i, text) : 0;
        if (n > 0) {
            out += text;
            i += n;
        } else {
            out += name[i++];
        }
    }
    return out;
}

std::string FileExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot);
}

std::string UniqueFilePath(const std::string& dir, const std::string& name) {
    std::string ext = FileExtension(name);
    std::string base = name.substr(0, name.size() - ext.size());
    std::string path = dir + "/" + name;
    for (int k = 1; FileExists(path) || DirExists(path); ++k) {
        if (FileExists(path) && FileExists(path + ".state")) break;
        path = dir + "/" + base + " (" + std::to_string(k) + ")" + ext;
    }
    return path;
}

std::string SecondsToTimeText(int t) {
    if (t < 0) t = 0;
    char buf[48];
    if (t < 60)
        std::snprintf(buf, sizeof buf, "00:00:%.2d", t);
    else if (t < 3600)
        std::snprintf(buf, sizeof buf, "00:%.2d:%.2d", t / 60, t % 60);
    else
        std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d", t / 3600, t / 60 % 60, t % 60);
    return buf;
}

std::string FormatFixed(double value, int width, int prec) {
    char buf[64];
    // The user's locale may or may not give a comma; the texts always have one.
    std::snprintf(buf, sizeof buf, "%*.*f", width, prec, value);
    std::string s = buf;
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

} // namespace zrv
