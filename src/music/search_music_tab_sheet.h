// The music search box of the right panel's "Аудио" page and the host of the suggestions and the
// artist view. Toolkit-free; search_music_view.h shows it and forwards the keys and clicks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/timer.h"
#include "music/search_music_artist.h"
#include "music/search_music_popup.h"

namespace zrv {

class TSearchMusicTabSheetFrame {
public:
    static constexpr unsigned kSearchDelayMs = 500;

    explicit TSearchMusicTabSheetFrame(const TCatalogueHosts& hosts);
    ~TSearchMusicTabSheetFrame();
    TSearchMusicTabSheetFrame(const TSearchMusicTabSheetFrame&) = delete;
    TSearchMusicTabSheetFrame& operator=(const TSearchMusicTabSheetFrame&) = delete;

    // --- the search box, as the view reports it ---
    void EdAudioSearchChange(const std::string& text);
    void EdAudioSearchKeyUp();
    // True when the key was Enter: it is swallowed and searches VK.
    bool EdAudioSearchKeyPress(bool enter);
    void onDelaySearchTimer();
    void doVKSearch();
    void ClearAudioSBClick();

    // --- from the suggestions and the player ---
    void doSelectArtist(const std::string& id, const std::string& name, const std::string& image);
    void doVKNewTrack(const std::string& artist, const std::string& title);

    std::string EdAudioSearch; // the box's text
    bool ClearVisible = false; // ClearAudioSB
    TZrvTimer DelaySearchTimer{kSearchDelayMs, false};
    std::string CurrentSearch;
    TMusicByArtistEvent onMusicByArtist;
    std::unique_ptr<TSearchMusicPopupFrame> SearchMusicPopup_Frame;
    std::unique_ptr<TSearchMusicArtistFrame> SearchMusicArtist_Frame;

    // The text or the clear button changed; the view puts them on screen.
    std::function<void(TSearchMusicTabSheetFrame*)> onChange;

private:
    void SetText(const std::string& text);
    void ShowArtist(bool show);
};

} // namespace zrv
