// Names of downloaded files.
#include "downloads/download_names.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

namespace {

// The first `max` bytes of a UTF-8 text, backed up to a character's first byte.
std::string CutUtf8(const std::string& s, size_t max) {
    if (s.size() <= max) return s;
    size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        --cut;
    return s.substr(0, cut);
}

// The name with `suffix` before its extension, cut to `max` bytes: the base
// gives way first; an extension longer than half the room counts as base.
std::string FitWithSuffix(const std::string& name, const std::string& suffix, size_t max) {
    std::string ext = FileExtension(name);
    if (ext.size() * 2 > max) ext.clear();
    std::string base = name.substr(0, name.size() - ext.size());
    size_t room = max > ext.size() + suffix.size() ? max - ext.size() - suffix.size() : 0;
    return CutUtf8(base, room) + suffix + ext;
}

} // namespace

std::string FitFileName(const std::string& name, size_t maxBytes) {
    return FitWithSuffix(name, "", maxBytes);
}

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

std::string UniqueFilePath(const std::string& dir, const std::string& name, bool& created) {
    created = false;
    std::string first;
    for (int k = 0; k < 10000; ++k) {
        std::string suffix = k == 0 ? "" : " (" + std::to_string(k) + ")";
        std::string path = dir + "/" + FitWithSuffix(name, suffix, kMaxDownloadNameBytes);
        if (first.empty()) first = path;
        if (Exists(path + ".state")) continue;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            created = true;
            return path;
        }
        // Taken (a file, a folder, a link): the next name. Anything else is
        // the folder's refusal, which the next name will meet as well.
        if (errno != EEXIST) break;
    }
    return first;
}

std::string DownloadSubfolder(const std::string& dir, const std::string& name) {
    std::string first;
    for (int k = 0; k < 10000; ++k) {
        std::string suffix = k == 0 ? "" : " (" + std::to_string(k) + ")";
        std::string path = dir + "/" + CutUtf8(name, 255 - suffix.size()) + suffix;
        if (first.empty()) first = path;
        if (::mkdir(path.c_str(), 0755) == 0) return path;
        if (errno != EEXIST) break;
        // A folder of that name is fine to share (every file in it is
        // reserved on its own); a link to somewhere else is not ours to follow.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
    }
    return first;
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
