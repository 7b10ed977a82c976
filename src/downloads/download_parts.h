// The byte ranges of one segmented download and what each holds so far; no transport.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "downloads/download_state.h"

namespace zrv {

// The parts of a file of `length()` bytes. A part's EndOffset is its last
// byte, except that the last part's EndOffset holds the total size (the
// state file's rule); every question about "where does this part end" is
// answered here and nowhere else.
class TDownloadParts {
public:
    TDownloadParts() = default;
    // The split of `length` bytes into `n` parts (n >= 1).
    static TDownloadParts Split(int64_t length, int n, const std::string& url = "");
    // True when the parts cover [0, length) exactly, in order, each count
    // within its part: anything else read from a state file would leave a
    // hole or write over a neighbour.
    static bool Plausible(int64_t length, const std::vector<TDownloadPartState>& parts);
    // The parts of a state file; empty when they are not plausible.
    static TDownloadParts FromState(const TDownloadState& st);

    int64_t length() const { return length_; }
    size_t size() const { return parts_.size(); }
    bool empty() const { return parts_.empty(); }
    const TDownloadPartState& operator[](size_t i) const { return parts_[i]; }
    const std::vector<TDownloadPartState>& all() const { return parts_; }
    void setUrl(size_t i, const std::string& url) { parts_[i].URL = url; }

    // The part's last byte inside the file (-1 for an empty part at the end).
    int64_t LastByte(size_t i) const;
    // The next byte the part still needs.
    int64_t NextByte(size_t i) const { return parts_[i].StartOffset + parts_[i].DataCount; }
    int64_t Remaining(size_t i) const;
    // "next-last" for a Range header.
    std::string Range(size_t i) const;
    // Takes up to `len` newly arrived bytes for part i: how many belong to
    // it (the rest belongs to a neighbour or to nobody). Call Record after
    // they are in the file.
    size_t Fit(size_t i, size_t len) const;
    void Record(size_t i, int64_t n) { parts_[i].DataCount += n; }
    int64_t Received() const;
    bool Complete() const;
    TDownloadState ToState(const std::string& url) const;

private:
    int64_t length_ = 0;
    std::vector<TDownloadPartState> parts_;
};

} // namespace zrv
