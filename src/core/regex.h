// Regular expressions on PCRE2: case-sensitive, "." matches line breaks,
// JIT-compiled. Never std::regex: it recurses and falls over on long pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zrv {

// Limits of one search: steps of the matcher, depth of its backtracking, and
// the heap the interpreter may take (KiB). A search that reaches one fails.
// Roomy enough for a group repeated over every character of half a megabyte;
// a subject that makes the search explode reaches them at once.
inline constexpr uint32_t kRegexMatchLimit = 10'000'000;
inline constexpr uint32_t kRegexDeepMatchLimit = 100'000'000; // see regex.cpp
inline constexpr uint32_t kRegexDepthLimit = 10'000'000;
inline constexpr uint32_t kRegexHeapLimitKiB = 256 * 1024;

class TZrvRegex {
public:
    // Throws std::invalid_argument when the pattern does not compile.
    explicit TZrvRegex(const std::string& pattern);
    ~TZrvRegex();
    TZrvRegex(const TZrvRegex&) = delete;
    TZrvRegex& operator=(const TZrvRegex&) = delete;

    // Searches `subject` from byte `start`; keeps the subject for Match/ExecNext.
    bool Exec(const std::string& subject, size_t start = 0);
    // Searches again after the end of the last match (an empty match moves on
    // by one character).
    bool ExecNext();
    // Like Exec, but on text the caller keeps alive and unchanged until the
    // next Exec: nothing is copied. Offsets count from the view's start.
    bool ExecView(std::string_view subject, size_t start = 0);

    // Captured group i of the last match (0 = whole match); empty when unset.
    std::string Match(int i) const;
    std::string_view MatchView(int i) const; // valid as long as the subject is
    size_t MatchPos(int i) const;            // byte offset, npos when unset
    size_t MatchLen(int i) const;
    int SubExprCount() const;
    // The last search stopped at one of the limits above (and found nothing).
    bool LimitHit() const;

    // Every match of the whole subject, each as its list of groups.
    std::vector<std::vector<std::string>> FindAll(const std::string& subject);
    // Replaces every match with `replacement`, in which $0..$9 stand for groups.
    std::string ReplaceAll(const std::string& subject, const std::string& replacement);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    bool Run(size_t start);
};

} // namespace zrv
