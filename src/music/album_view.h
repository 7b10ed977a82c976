// The discography's album list: expandable album rows whose tracks are fetched on first need.
// Toolkit-free; album_view_view.h shows the rows and forwards the pointer and the clicks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/http_easy.h"
#include "music/audio_controller.h"
#include "music/audio_track.h"

namespace zrv {

// Why a row asked for its tracks: what happens once they are in.
enum TTrackRequestTarget { trtExpand, trtDownload, trtToPlaylist };

class TAlbumListItem {
public:
    static constexpr int kHeaderHeight = 38, kCollapsedHeight = 39, kLoadingHeight = 85,
                         kTrackHeight = 30, kExpandedExtra = 40;

    TAlbumListItem();
    ~TAlbumListItem();
    TAlbumListItem(const TAlbumListItem&) = delete;
    TAlbumListItem& operator=(const TAlbumListItem&) = delete;

    // Shows the album as row `albID` and starts fetching its cover.
    void LoadAlbum(int albID, const TMusicAlbum& album);
    void LoadTracks(const std::vector<TMusicTrack>& newTracks);
    void ExpandTracks(bool expand);

    // --- the user's actions, forwarded by the view ---
    void HeaderClick();
    void DownloadClick();
    void ToPlaylistClick();
    void TrackCommand(int trackIndex, TTrackCommand Command);
    void TrackMouseMove(int trackIndex);
    void MouseLeave();
    // The view's two hover buttons (the album view decides).
    void ShowButtons(bool show);

    // The row's height in pixels for its state.
    int Height() const;
    bool Loading() const { return Expanded && tracks.empty(); }

    TTrackRequestTarget RequestTarget = trtExpand;
    std::unique_ptr<THTTPEasy> HttpCli;
    int albumID = -1;
    std::vector<TMusicTrack> tracks;
    bool Expanded = false;
    int mouseOverTrack = -1;
    bool ButtonsVisible = false;
    std::string Title, Hint, DateText;
    std::string HeaderSkin = "PANEL"; // "PANEL_LOW" while open
    TPixbufPtr Cover;

    std::function<void(TAlbumListItem*)> onExpand;
    std::function<void(TAlbumListItem*)> onRequestTracks;
    std::function<void(TAlbumListItem*)> onAlbumMouseMove;
    TAlbumCommandEvent onAlbumCommand;
    TTrackCommandEvent onTrackCommand;
    // Raised after anything the row shows has changed (the cover included).
    std::function<void(TAlbumListItem*)> onChange;

private:
    void Changed();
    void Request(TTrackRequestTarget target, TAlbumCommand command);
};

// The list of album rows. Its commands carry the row's index as the album number.
class TAlbumView : public TAlbumCommandSource {
public:
    TAlbumView() = default;
    TAlbumView(const TAlbumView&) = delete;
    TAlbumView& operator=(const TAlbumView&) = delete;

    void Clear();
    void LoadAlbums(const std::vector<TMusicAlbum>& albums);
    void LoadTracks(int index, const std::vector<TMusicTrack>& tracks);
    void AlbumExpand(TAlbumListItem* row);
    void AlbumMouseMove(TAlbumListItem* row);
    void AlbumMouseLeave(TAlbumListItem* row);

    int Count() const { return int(frames.size()); }
    TAlbumListItem& Row(int i) { return *frames[size_t(i)]; }

    std::vector<std::unique_ptr<TAlbumListItem>> frames;
    int mouseOverFrame = -1;
    int CurAlbum = -1;
    std::function<void(TAlbumView*, int index)> onLoadTracks;
    // The rows were replaced (cleared or loaded): the view builds its widgets again.
    std::function<void(TAlbumView*)> onRowsChanged;
    // The pointer is over the list: the view gives it the focus for the wheel.
    std::function<void(TAlbumView*)> onFocusContainer;
};

} // namespace zrv
