// The outside sites the program talks to. Components get base addresses from
// their owner, so tests can point them at a server on 127.0.0.1.
#pragma once

#include "app/build_config.h"

namespace zrv::endpoints {

inline constexpr const char* kVkHost = "vk.com";
inline constexpr const char* kVkMobileHost = "m.vk.com";
inline constexpr const char* kLastFmRuHost = "www.lastfm.ru";
inline constexpr const char* kLastFmHost = "www.last.fm";
inline constexpr const char* kLastFmImageHost = "userserve-ak.last.fm";
inline constexpr const char* kYandexHost = "yandex.ru";
inline constexpr const char* kProductSite = ZORVI_SITE;

} // namespace zrv::endpoints
