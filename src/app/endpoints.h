// The outside sites the program talks to. Components get base addresses from
// their owner, so tests can point them at a server on 127.0.0.1.
#pragma once

#include <string>

#include "app/build_config.h"
#include "core/test_sites.h"

namespace zrv::endpoints {

inline constexpr const char* kVkHost = "vk.com";
inline constexpr const char* kVkMobileHost = "m.vk.com";
inline constexpr const char* kLastFmRuHost = "www.lastfm.ru";
inline constexpr const char* kLastFmHost = "www.last.fm";
inline constexpr const char* kLastFmImageHost = "userserve-ak.last.fm";
inline constexpr const char* kYandexHost = "yandex.ru";
inline constexpr const char* kProductSite = ZORVI_SITE;

// VK's address for the program's own requests (the audio search): https,
// plain http only under the test switch of core/test_sites.h.
inline std::string VkBase() {
    return std::string(PlainHttpTestSites() ? "http://" : "https://") + kVkHost;
}

// The product site (update check, site links), asked over http under the
// test switch.
inline std::string ProductSite() {
    std::string site = kProductSite;
    if (PlainHttpTestSites() && site.rfind("https://", 0) == 0) site.replace(0, 8, "http://");
    return site;
}

} // namespace zrv::endpoints
