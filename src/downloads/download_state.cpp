// Reading and writing the progress file of a paused segmented download.
#include "downloads/download_state.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/atomic_file.h"
#include "downloads/download_parts.h"

namespace zrv {

namespace {

// The most parts a state file may name; we write 3, and a file naming
// millions must not make us allocate them.
constexpr int kMaxParts = 64;

// Lets KeyFilePtr free the GKeyFile on every return path, including the early ones in
// ParseDownloadState.
struct KeyFileDeleter {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// A missing key and an empty value both give "".
std::string GetText(GKeyFile* kf, const char* group, const char* key) {
    gchar* v = g_key_file_get_string(kf, group, key, nullptr);
    if (!v) return "";
    std::string s = v;
    g_free(v);
    return s;
}

// A decimal 64-bit value, `def` when the key is missing or not a number.
int64_t GetInt64(GKeyFile* kf, const char* group, const char* key, int64_t def) {
    gchar* v = g_key_file_get_value(kf, group, key, nullptr);
    if (!v) return def;
    gint64 n = 0;
    // The value is trimmed in place first. Trailing text such as "12abc", or a value beyond the
    // 64-bit range, fails and gives def.
    bool ok = g_ascii_string_to_signed(g_strstrip(v), 10, G_MININT64, G_MAXINT64, &n, nullptr);
    g_free(v);
    return ok ? n : def;
}

// Stored as a raw value, the form GetInt64 reads back.
void SetInt64(GKeyFile* kf, const char* group, const char* key, int64_t v) {
    g_key_file_set_value(kf, group, key, std::to_string(v).c_str());
}

bool IsPartGroup(const char* g) {
    return g_str_has_prefix(g, "PART_");
}

} // namespace

int64_t TDownloadState::received() const {
    int64_t r = 0;
    for (const auto& p : Parts)
        r += p.DataCount;
    return r;
}

// n must be at least 1. For example, length 10 and n 3 give s 3 and the parts 0..3, 4..7, 8..10;
// the last part takes whatever the division leaves.
std::vector<TDownloadPartState> SplitParts(int64_t length, int n) {
    std::vector<TDownloadPartState> parts(n);
    int64_t s = length / n;
    for (int i = 0; i < n; ++i) {
        parts[i].StartOffset = i * (s + 1);
        parts[i].EndOffset = i < n - 1 ? parts[i].StartOffset + s : length;
    }
    return parts;
}

// If previous is not INI, the load fails silently and only the new sections are written.
std::string FormatDownloadState(const TDownloadState& st, const std::string& previous) {
    KeyFilePtr kf(g_key_file_new());
    if (!previous.empty())
        g_key_file_load_from_data(kf.get(), previous.data(), previous.size(), G_KEY_FILE_NONE,
                                  nullptr);
    // Every PART_ section is removed first, so a file that had more parts than st keeps none of
    // the extras. GLOBAL is dropped too, so its keys are written anew in the fixed order.
    gsize n = 0;
    gchar** groups = g_key_file_get_groups(kf.get(), &n);
    for (gsize i = 0; i < n; ++i)
        if (IsPartGroup(groups[i])) g_key_file_remove_group(kf.get(), groups[i], nullptr);
    g_strfreev(groups);
    g_key_file_remove_group(kf.get(), "GLOBAL", nullptr);

    g_key_file_set_string(kf.get(), "GLOBAL", "Url", st.Url.c_str());
    SetInt64(kf.get(), "GLOBAL", "ContentLength", st.ContentLength);
    SetInt64(kf.get(), "GLOBAL", "PartCount", st.PartCount);
    for (size_t i = 0; i < st.Parts.size(); ++i) {
        std::string g = "PART_" + std::to_string(i);
        const auto& p = st.Parts[i];
        SetInt64(kf.get(), g.c_str(), "StartOffset", p.StartOffset);
        SetInt64(kf.get(), g.c_str(), "EndOffset", p.EndOffset);
        SetInt64(kf.get(), g.c_str(), "DataCount", p.DataCount);
        g_key_file_set_string(kf.get(), g.c_str(), "URL", p.URL.c_str());
    }
    gsize len = 0;
    gchar* data = g_key_file_to_data(kf.get(), &len, nullptr);
    // A null result becomes an empty string.
    std::string out(data ? data : "", len);
    g_free(data);
    return out;
}

std::optional<TDownloadState> ParseDownloadState(const std::string& text) {
    KeyFilePtr kf(g_key_file_new());
    if (!g_key_file_load_from_data(kf.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    TDownloadState st;
    st.Url = GetText(kf.get(), "GLOBAL", "Url");
    st.ContentLength = GetInt64(kf.get(), "GLOBAL", "ContentLength", 0);
    // A missing PartCount means one part. A count outside 1..kMaxParts is refused before anything
    // is allocated.
    int64_t count = GetInt64(kf.get(), "GLOBAL", "PartCount", 1);
    if (count < 1 || count > kMaxParts) return std::nullopt;
    st.PartCount = static_cast<int>(count);
    // Parts whose section is missing keep zero offsets and are left for Plausible to judge.
    st.Parts.resize(st.PartCount);

    gsize n = 0;
    gchar** groups = g_key_file_get_groups(kf.get(), &n);
    for (gsize i = 0; i < n; ++i) {
        const char* g = groups[i];
        if (!IsPartGroup(g)) continue;
        // The index is the number after the prefix, at most eight digits of it.
        std::string digits = std::string(g + 5).substr(0, 8);
        guint64 idx = 0;
        if (!g_ascii_string_to_unsigned(digits.c_str(), 10, 0, G_MAXUINT32, &idx, nullptr) ||
            idx >= static_cast<guint64>(st.PartCount))
            continue;
        auto& p = st.Parts[idx];
        p.StartOffset = GetInt64(kf.get(), g, "StartOffset", 0);
        p.EndOffset = GetInt64(kf.get(), g, "EndOffset", 0);
        p.DataCount = GetInt64(kf.get(), g, "DataCount", 0);
        p.URL = GetText(kf.get(), g, "URL");
    }
    g_strfreev(groups);
    // Sections may be missing or partial, so coverage is checked only after all of them are read.
    if (!TDownloadParts::Plausible(st.ContentLength, st.Parts)) return std::nullopt;
    return st;
}

// The old file's text, or "" when it cannot be read, supplies the sections to keep. The new text
// then replaces the file through WriteFileAtomic.
bool WriteDownloadStateFile(const std::string& path, const TDownloadState& st) {
    auto old = ReadWholeFile(path);
    return WriteFileAtomic(path, FormatDownloadState(st, old ? *old : ""));
}

// An unreadable file and a malformed one both yield nothing.
std::optional<TDownloadState> ReadDownloadStateFile(const std::string& path) {
    auto text = ReadWholeFile(path);
    if (!text) return std::nullopt;
    return ParseDownloadState(*text);
}

} // namespace zrv
