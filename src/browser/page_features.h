// What a page in a tab may ask of the rest of the program: downloads, the
// player, the music search. The browser frame calls it; the main window
// implements it once and hands it down through the tab manager.
#pragma once

#include <string>

namespace zrv {

class TPageFeatures {
public:
    virtual ~TPageFeatures() = default;
    // A file the engine was asked to download, or the link the user chose
    // to download from the page's menu.
    virtual void Download(const std::string& url) = 0;
    // The page at `url`, saved as a file.
    virtual void SavePage(const std::string& url) = 0;
    // A VK track the page offers: to download, or to add to the player's list.
    virtual void VKMDownload(const std::string& url, const std::string& artist,
                             const std::string& title) = 0;
    virtual void VKMAddPlaylist(const std::string& url, const std::string& artist,
                                const std::string& title) = 0;
    // A VK video the page offers for download.
    virtual void VKVDownload(const std::string& url, const std::string& title) = 0;
    // The track the VK page started playing.
    virtual void VKNewTrack(const std::string& artist, const std::string& title) = 0;
};

} // namespace zrv
