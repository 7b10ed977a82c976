// Addresses the main window opens for the music panel.
#include "app/routing.h"

#include "core/post_data.h"

namespace zrv {

std::string VkAudioSearchUrl(const std::string& artist, const std::string& vkHost) {
    return "https://" + vkHost + "/search?&c[section]=audio&c[q]=" + UrlEncodeStrict(artist);
}

std::string VkSignInUrl(const std::string& vkHost) {
    return "https://" + vkHost + "/";
}

} // namespace zrv
