// Decoding of HTML character references (named, decimal, hexadecimal) in UTF-8 text.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace zrv {

class THTMLDecode {
public:
    THTMLDecode();

    // Replaces the references the table or a number can resolve; anything
    // else stays as written. Numbers that name no valid character (zero,
    // negative, surrogates, above U+10FFFF) become U+FFFD.
    std::string Convert(const std::string& InText) const;

    // Number of named references known (HTML 4.01 plus "apos").
    size_t count() const { return table_.size(); }

private:
    std::string replacement(std::string_view name) const;

    std::unordered_map<std::string_view, int> table_;
};

} // namespace zrv
