// Splitting, joining and composing page addresses, used to make icon references absolute.
#pragma once

#include <string>

namespace zrv {

// An address cut into five parts. `dir` runs up to and including the last
// "/"; `filen` is everything after it, query and fragment included.
struct TURLParsed {
    std::string prot; // scheme without "://"
    std::string host;
    std::string port; // without the ":"
    std::string dir;
    std::string filen;

    bool operator==(const TURLParsed&) const = default;
};

TURLParsed ParseURL(const std::string& url);
// Fills what the reference lacks from the base: scheme, host and port when it
// has no host, the base's folder when its folder is not rooted at "/".
TURLParsed JoinURL(const TURLParsed& ref, const TURLParsed& base);
// Puts the parts back together; an empty scheme is written as "http".
std::string ComposeURL(const TURLParsed& url);
std::string ResolveURL(const std::string& ref, const std::string& base);

} // namespace zrv
