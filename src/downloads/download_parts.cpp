// The byte ranges of one segmented download.
#include "downloads/download_parts.h"

#include <algorithm>

namespace zrv {

// An n below 1 is raised to 1. Every part gets the same url, and setUrl can change it per part
// later.
TDownloadParts TDownloadParts::Split(int64_t length, int n, const std::string& url) {
    TDownloadParts p;
    p.length_ = length;
    p.parts_ = SplitParts(length, std::max(1, n));
    for (auto& part : p.parts_)
        part.URL = url;
    return p;
}

// For example, length 10 split as 0..3, 4..7, 8..10 passes: the last part's end 10 is the total
// size, its last byte is 9, and next reaches 10.
bool TDownloadParts::Plausible(int64_t length, const std::vector<TDownloadPartState>& parts) {
    if (length <= 0 || parts.empty()) return false;
    int64_t next = 0; // the first byte the next part must start at
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto& p = parts[i];
        bool last = i + 1 == parts.size();
        if (p.StartOffset != next || p.DataCount < 0) return false;
        // The last part ends with the file: its EndOffset is the total size
        // (or, written by others, the last byte).
        if (last && p.EndOffset != length && p.EndOffset != length - 1) return false;
        // A part that is not last may be empty (EndOffset one below its start), but it must stay
        // inside the file.
        if (!last && (p.EndOffset < p.StartOffset - 1 || p.EndOffset >= length)) return false;
        int64_t lastByte = std::min(p.EndOffset, length - 1);
        // DataCount may not exceed the part's byte count, for example 4 for the part 0..3.
        if (p.DataCount > lastByte - p.StartOffset + 1) return false;
        next = lastByte + 1;
    }
    return next == length;
}

// When the parts are rejected, the default object is returned: no parts, length 0.
TDownloadParts TDownloadParts::FromState(const TDownloadState& st) {
    TDownloadParts p;
    if (!Plausible(st.ContentLength, st.Parts)) return p;
    p.length_ = st.ContentLength;
    p.parts_ = st.Parts;
    return p;
}

// The clamp turns the last part's total-size end into a byte index: 8..10 of a 10-byte file ends
// at 9.
int64_t TDownloadParts::LastByte(size_t i) const {
    return std::min(parts_[i].EndOffset, length_ - 1);
}

int64_t TDownloadParts::Remaining(size_t i) const {
    return std::max<int64_t>(0, LastByte(i) - NextByte(i) + 1);
}

// For example, the part 4..7 with DataCount 2 gives "6-7".
std::string TDownloadParts::Range(size_t i) const {
    return std::to_string(NextByte(i)) + "-" + std::to_string(LastByte(i));
}

// For example, 3 bytes left and 5 arriving gives 3.
size_t TDownloadParts::Fit(size_t i, size_t len) const {
    return static_cast<size_t>(std::min<int64_t>(Remaining(i), static_cast<int64_t>(len)));
}

int64_t TDownloadParts::Received() const {
    int64_t r = 0;
    for (const auto& p : parts_)
        r += p.DataCount;
    return r;
}

// With no parts at all, the download never counts as complete.
bool TDownloadParts::Complete() const {
    for (size_t i = 0; i < parts_.size(); ++i)
        if (Remaining(i) > 0) return false;
    return !parts_.empty();
}

TDownloadState TDownloadParts::ToState(const std::string& url) const {
    TDownloadState st;
    st.Url = url;
    st.ContentLength = length_;
    st.PartCount = static_cast<int>(parts_.size());
    st.Parts = parts_;
    return st;
}

} // namespace zrv
