// The two VK requests of an audio lookup (who is signed in, the audio search) and the answer's
// parser.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/http_easy.h"
#include "core/regex.h"
#include "music/audio_track.h"

namespace zrv {

// Hands over the Cookie header text for an address, later, on the main loop
// (empty when there are none). The browser's cookie store stands behind it.
using TCookieSource = std::function<void(const std::string& url,
                                         std::function<void(const std::string& header)> done)>;

// The small character-reference decoder of VK answers: &amp; &lt; &gt; &nbsp;
// &quot; and &#N; (decimal, or hex after "x", "$" or "0x"). Anything else is copied.
std::string VKDecode(std::string_view text);
// The same, into `out` (its storage is reused).
void VKDecodeTo(std::string_view text, std::string& out);

class TVKParser {
public:
    // `vkBase` is the site address without a trailing slash ("http://vk.com").
    TVKParser(std::string vkBase, TCookieSource cookies);
    ~TVKParser();

    void getCurrentId();
    void searchMusic(const std::string& search_str);
    void parseMusic(const std::string& data);
    void Abort(); // drops the request in flight; no event follows

    int32_t vkid = -1;
    std::string curMusicSearch;
    TVKAudioTracks MusicSearchResult;

    std::function<void(TVKParser*)> onGetCurrentId;
    std::function<void(TVKParser*)> onSearchMusic;
    // A request got no usable answer (no HTTP answer, or an id answer that is not JSON).
    std::function<void(TVKParser*)> onError;

private:
    enum class Req { None, Id, Search };
    std::string base_;
    TCookieSource cookies_;
    std::unique_ptr<THTTPEasy> http_;
    Req req_ = Req::None;
    unsigned gen_ = 0; // tells a late cookie answer from the current one
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    TZrvRegex block_; // one audio row; its fields are read from its span
    void Bind();
    void Finished();
    void Failed();
    std::string scratch_, decoded_; // reused from field to field
    std::string_view Clean(std::string_view s);
    std::string CleanAndDecode(std::string_view s);
};

} // namespace zrv
