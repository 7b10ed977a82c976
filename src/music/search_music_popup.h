// The music search's suggestions: catalogue artists for the typed text, with thumbnails.
// Toolkit-free; search_music_view.h shows it. The answers arrive asynchronously, and a newer
// search drops whatever an older one still had under way.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/http_easy.h"
#include "music/lastfm_parser.h"

namespace zrv {

class TSearchMusicPopupFrame {
public:
    TSearchMusicPopupFrame(std::string ruBase, std::string imageBase);
    ~TSearchMusicPopupFrame();

    struct TArtistRow {
        std::string id, name, image;
        TPixbufPtr thumb; // 32 x 32 once it arrived
        std::unique_ptr<THTTPEasy> http;
    };

    void Find(const std::string& text);
    // A click on the artist row `row`.
    void ArtistClick(int row);
    // The "Искать через ВКонтакте" button of the empty result.
    void VKSearchClick();
    void Hide();

    std::string lastfmText;
    std::vector<std::unique_ptr<TArtistRow>> Rows;
    std::string ArtistsHeader, AlbumsHeader, TracksHeader;
    bool Visible = false;
    bool ArtistPanelVisible = false;
    bool NotFoundVisible = false; // "Ничего не найдено" with the VK search button
    // Searches sent so far; answers of an older one are dropped.
    unsigned Generation = 0;

    std::function<void(void* sender, const std::string& id, const std::string& name,
                       const std::string& image)>
        onSelectArtist;
    std::function<void(TSearchMusicPopupFrame*)> onVKSearch;
    // The list was filled or shown or hidden.
    std::function<void(TSearchMusicPopupFrame*)> onChange;
    // The thumbnail of row `row` arrived.
    std::function<void(TSearchMusicPopupFrame*, int row)> onThumb;

private:
    std::string ru_, image_;
    std::unique_ptr<THTTPEasy> http_;
    void Answer(unsigned generation, std::string text);
    void Changed();
};

} // namespace zrv
