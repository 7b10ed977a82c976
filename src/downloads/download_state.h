// The progress file of a paused segmented download ("<file>.state", INI form).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zrv {

struct TDownloadPartState {
    int64_t StartOffset = 0;
    int64_t EndOffset = 0; // last byte of the part; the last part holds the total size
    int64_t DataCount = 0; // bytes of the part already in the file
    std::string URL;       // where the part is fetched from (after redirects)
};

struct TDownloadState {
    std::string Url;
    int64_t ContentLength = 0;
    int PartCount = 1;
    std::vector<TDownloadPartState> Parts; // PartCount entries
    int64_t received() const;
};

// The split of a file of `length` bytes into `n` parts: part i < n - 1 spans
// i * (s + 1) .. i * (s + 1) + s with s = length / n; the last part starts
// after them and its end holds the total size.
std::vector<TDownloadPartState> SplitParts(int64_t length, int n);

// The INI text; sections GLOBAL and PART_<i> and their keys in a fixed order.
// `previous` is the old file's text: its other sections are kept.
std::string FormatDownloadState(const TDownloadState& st, const std::string& previous = "");
// Reads the INI text with the defaults of a missing key. Nothing when the
// text is not INI, or when its numbers cannot describe a file we could have
// written (parts that do not cover the file exactly, counts past their part):
// the caller then starts over rather than trusting it.
std::optional<TDownloadState> ParseDownloadState(const std::string& text);

bool WriteDownloadStateFile(const std::string& path, const TDownloadState& st);
std::optional<TDownloadState> ReadDownloadStateFile(const std::string& path);

} // namespace zrv
