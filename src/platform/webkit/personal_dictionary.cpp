// Words the user adds to spell checking, kept in enchant's personal lists.
#include "platform/webkit/personal_dictionary.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <optional>
#include <utility>

#include "core/log.h"

namespace zrv {
namespace {

// Counted in characters (UTF-8 code points), not bytes, so a 64-letter Cyrillic word of 128 bytes
// still passes while a 65-letter word does not.
constexpr long kMaxWordChars = 64;

bool IsApostrophe(gunichar c) {
    return c == '\'' || c == 0x2019; // typewriter and typographic
}

bool IsHyphen(gunichar c) {
    return c == '-' || c == 0x2010 || c == 0x2011;
}

// The file's lines as enchant reads them (a byte-order mark and CR ends
// do not count); nullopt when there is no readable file.
std::optional<std::string> ReadList(const std::string& path) {
    gchar* text = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(path.c_str(), &text, &len, nullptr)) return std::nullopt;
    std::string out(text, len);
    g_free(text);
    return out;
}

// Matches whole lines only, after skipping a leading byte-order mark and dropping a trailing CR
// from each line, so a list "cat\r\ndog" holds "cat" and "dog" but not "ca". An empty list holds
// nothing, and a final newline ends the loop with no empty last line.
bool ListHolds(const std::string& list, const std::string& word) {
    size_t start = list.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        std::string_view line(list.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == word) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

TPersonalDictionary::TPersonalDictionary(std::string dir) : dir_(std::move(dir)) {}

// An empty ENCHANT_CONFIG_DIR counts as unset and falls back to the user config folder.
std::string TPersonalDictionary::DefaultDir() {
    const char* own = g_getenv("ENCHANT_CONFIG_DIR");
    if (own && *own) return own;
    gchar* dir = g_build_filename(g_get_user_config_dir(), "enchant", nullptr);
    std::string out = dir;
    g_free(dir);
    return out;
}

// Combining marks count as letters, so accented words pass. For example, "rock-'n'-roll" is
// accepted, "--" is refused for having no letter, and "a b" is refused for its space.
bool TPersonalDictionary::IsWord(const std::string& text) {
    if (text.empty() || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return false;
    if (g_utf8_strlen(text.data(), static_cast<gssize>(text.size())) > kMaxWordChars) return false;
    bool letter = false;
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (g_unichar_isalpha(c) || g_unichar_ismark(c))
            letter = true;
        else if (!IsApostrophe(c) && !IsHyphen(c))
            return false;
    }
    return letter;
}

// Non-letters are skipped. The first letter outside the Latin script settles on ru_RU at once, so
// "café" goes to en_US and "Wi-Фи" to ru_RU. A word with no letters also lands in ru_RU.
std::string TPersonalDictionary::LanguageOf(const std::string& word) {
    bool latin = false;
    for (const char* p = word.data(); p < word.data() + word.size(); p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (!g_unichar_isalpha(c)) continue;
        if (g_unichar_get_script(c) != G_UNICODE_SCRIPT_LATIN) return "ru_RU";
        latin = true;
    }
    return latin ? "en_US" : "ru_RU";
}

std::string TPersonalDictionary::FileOf(const std::string& word) const {
    return dir_ + "/" + LanguageOf(word) + ".dic";
}

// A missing or unreadable list answers false.
bool TPersonalDictionary::Contains(const std::string& word) const {
    auto list = ReadList(FileOf(word));
    return list && ListHolds(*list, word);
}

bool TPersonalDictionary::Add(const std::string& word) const {
    if (!IsWord(word)) {
        LogInfo(ELogDomain::Browser, "not a word for the dictionary, refused");
        return false;
    }
    const std::string path = FileOf(word);
    if (g_mkdir_with_parents(dir_.c_str(), 0700) != 0) {
        LogInfo(ELogDomain::Browser, "no dictionary folder " + dir_ + ": " + g_strerror(errno));
        return false;
    }
    // The stat taken before writing supplies both the permission bits to keep and the old
    // modification time that the bump below compares against.
    GStatBuf before{};
    const bool existed = g_stat(path.c_str(), &before) == 0;
    std::string list;
    if (existed) {
        auto old = ReadList(path);
        if (!old) {
            // Writing over a list we cannot read would lose the user's words.
            LogInfo(ELogDomain::Browser, "dictionary " + path + " unreadable, word not added");
            return false;
        }
        list = std::move(*old);
        // The word is already listed, so the file is left untouched, with neither a duplicate line
        // nor a time change.
        if (ListHolds(list, word)) return true;
    }
    // Without this newline, a last line that lacks one would merge with the new word into a single
    // entry.
    if (!list.empty() && list.back() != '\n') list += '\n';
    list += word + "\n";
    GError* error = nullptr;
    // The consistent mode writes a temporary file and renames it over the list. An existing list
    // keeps its permission bits, and a new one gets 0644.
    if (!g_file_set_contents_full(path.c_str(), list.data(), static_cast<gssize>(list.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT,
                                  existed ? static_cast<int>(before.st_mode & 0777) : 0644,
                                  &error)) {
        LogInfo(ELogDomain::Browser, "dictionary " + path + " not written: " + error->message);
        g_error_free(error);
        return false;
    }
    // Enchant reloads a list it has open when the file's modification time,
    // in whole seconds, differs from when it read it; a word added in that
    // same second would go unseen until the program restarts.
    GStatBuf after{};
    // This applies only to an existing list, since a new file was not open in enchant. If the time
    // was 1000 before and is still 1000 after, it is set to 1001, while the access time becomes
    // now.
    if (existed && g_stat(path.c_str(), &after) == 0 && after.st_mtime == before.st_mtime) {
        struct timespec times[2] = {{0, UTIME_NOW}, {before.st_mtime + 1, 0}};
        if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
            LogInfo(ELogDomain::Browser, "dictionary " + path + ": time not moved on");
    }
    // The word is written even if the time could not be moved, so the result stays true.
    return true;
}

} // namespace zrv
