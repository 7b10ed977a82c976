// Regular expressions on PCRE2.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/regex.h"

#include <pcre2.h>

#include <stdexcept>

namespace zrv {

namespace {

// Long pages need more than JIT's default 32 KiB stack; one shared stack for
// the whole (single-threaded) program. Pages and answers come from outside:
// a subject that sends a pattern into endless backtracking stops at the
// limits and counts as no match, instead of freezing the program.
pcre2_match_context* MatchContext() {
    static pcre2_match_context* ctx = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        pcre2_jit_stack* stack = pcre2_jit_stack_create(64 * 1024, 16 * 1024 * 1024, nullptr);
        pcre2_jit_stack_assign(c, nullptr, stack);
        pcre2_set_match_limit(c, kRegexMatchLimit);
        pcre2_set_depth_limit(c, kRegexDepthLimit);
        pcre2_set_heap_limit(c, kRegexHeapLimitKiB);
        return c;
    }();
    return ctx;
}

// The interpreter that takes over when a search is too deep for the JIT
// stack (a group repeated over every character of a long page) counts its
// steps differently and needs more of them for the same work.
pcre2_match_context* DeepMatchContext() {
    static pcre2_match_context* ctx = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(c, kRegexDeepMatchLimit);
        pcre2_set_depth_limit(c, kRegexDepthLimit);
        pcre2_set_heap_limit(c, kRegexHeapLimitKiB);
        return c;
    }();
    return ctx;
}

} // namespace

struct TZrvRegex::Impl {
    pcre2_code* code = nullptr;
    pcre2_match_data* md = nullptr;
    std::string owned;        // the subject of Exec
    std::string_view subject; // what is searched: `owned` or the caller's text
    bool matched = false;
    bool limitHit = false;
    int groups = 0;
};

TZrvRegex::TZrvRegex(const std::string& pattern) : d(std::make_unique<Impl>()) {
    int err = 0;
    PCRE2_SIZE off = 0;
    // UTF mode without validity checks on subjects: pages may carry broken
    // bytes, and a byte-wise match is better than no match.
    d->code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_DOTALL | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &err, &off, nullptr);
    if (!d->code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(err, buf, sizeof buf);
        throw std::invalid_argument("bad pattern: " + std::string(reinterpret_cast<char*>(buf)));
    }
    pcre2_jit_compile(d->code, PCRE2_JIT_COMPLETE); // falls back to the interpreter on failure
    d->md = pcre2_match_data_create_from_pattern(d->code, nullptr);
    uint32_t count = 0;
    pcre2_pattern_info(d->code, PCRE2_INFO_CAPTURECOUNT, &count);
    d->groups = static_cast<int>(count);
}

TZrvRegex::~TZrvRegex() {
    pcre2_match_data_free(d->md);
    pcre2_code_free(d->code);
}

bool TZrvRegex::Run(size_t start) {
    d->matched = false;
    if (start > d->subject.size()) return false;
    // An empty view may have no storage at all; PCRE2 wants a pointer anyway.
    auto subject = reinterpret_cast<PCRE2_SPTR>(d->subject.data() ? d->subject.data() : "");
    int rc = pcre2_match(d->code, subject, d->subject.size(), start, 0, d->md, MatchContext());
    // Should the JIT stack still not do, the interpreter keeps its state on the heap.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
        rc = pcre2_match(d->code, subject, d->subject.size(), start, PCRE2_NO_JIT, d->md,
                         DeepMatchContext());
    d->matched = rc > 0;
    d->limitHit = rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
                  rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
    return d->matched;
}

bool TZrvRegex::Exec(const std::string& subject, size_t start) {
    d->owned = subject;
    d->subject = d->owned;
    return Run(start);
}

bool TZrvRegex::ExecView(std::string_view subject, size_t start) {
    d->subject = subject;
    return Run(start);
}

bool TZrvRegex::ExecNext() {
    if (!d->matched) return false;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(d->md);
    size_t next = ov[1];
    if (ov[1] == ov[0]) {
        // Step over one whole UTF-8 character after an empty match.
        ++next;
        while (next < d->subject.size() &&
               (static_cast<unsigned char>(d->subject[next]) & 0xC0) == 0x80)
            ++next;
    }
    return Run(next);
}

size_t TZrvRegex::MatchPos(int i) const {
    if (!d->matched || i < 0 || i > d->groups) return std::string::npos;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(d->md);
    if (ov[2 * i] == PCRE2_UNSET) return std::string::npos;
    return ov[2 * i];
}

size_t TZrvRegex::MatchLen(int i) const {
    size_t pos = MatchPos(i);
    if (pos == std::string::npos) return 0;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(d->md);
    return ov[2 * i + 1] - pos;
}

std::string TZrvRegex::Match(int i) const {
    return std::string(MatchView(i));
}

std::string_view TZrvRegex::MatchView(int i) const {
    size_t pos = MatchPos(i);
    if (pos == std::string::npos) return {};
    return d->subject.substr(pos, MatchLen(i));
}

bool TZrvRegex::LimitHit() const {
    return d->limitHit;
}

int TZrvRegex::SubExprCount() const {
    return d->groups;
}

std::vector<std::vector<std::string>> TZrvRegex::FindAll(const std::string& subject) {
    std::vector<std::vector<std::string>> all;
    for (bool ok = Exec(subject); ok; ok = ExecNext()) {
        std::vector<std::string> groups;
        for (int i = 0; i <= d->groups; ++i)
            groups.push_back(Match(i));
        all.push_back(std::move(groups));
    }
    return all;
}

std::string TZrvRegex::ReplaceAll(const std::string& subject, const std::string& replacement) {
    std::string out;
    size_t last = 0;
    for (bool ok = Exec(subject); ok; ok = ExecNext()) {
        out.append(subject, last, MatchPos(0) - last);
        for (size_t i = 0; i < replacement.size(); ++i) {
            char c = replacement[i];
            if (c == '$' && i + 1 < replacement.size() && replacement[i + 1] >= '0' &&
                replacement[i + 1] <= '9') {
                out += Match(replacement[i + 1] - '0');
                ++i;
            } else {
                out += c;
            }
        }
        last = MatchPos(0) + MatchLen(0);
    }
    out.append(subject, last, std::string::npos);
    return out;
}

} // namespace zrv
