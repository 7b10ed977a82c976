// Addresses the main window opens for the music panel: the VK audio search for an artist, the VK
// start page.
#pragma once

#include <string>

namespace zrv {

// http(s)://<vkHost>/search?&c[section]=audio&c[q]=<artist>, the artist's
// UTF-8 bytes written as %XX except ASCII letters and digits.
std::string VkAudioSearchUrl(const std::string& artist, const std::string& vkHost);
// Where the user signs in to VK.
std::string VkSignInUrl(const std::string& vkHost);

} // namespace zrv
