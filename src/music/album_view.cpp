// Album rows: expanding one at a time, fetching tracks on first need, passing commands on.
#include "music/album_view.h"

namespace zrv {

TAlbumListItem::TAlbumListItem() = default;
TAlbumListItem::~TAlbumListItem() = default;

// The single place that tells the owner a row needs repainting or re-measuring.
void TAlbumListItem::Changed() {
    if (onChange) onChange(this);
}

// Resets the cover and replaces any earlier cover request object before starting a new one.
// Changed fires at the end even while the cover is still loading, and fires a second time once a
// cover arrives.
void TAlbumListItem::LoadAlbum(int albID, const TMusicAlbum& album) {
    albumID = albID;
    Title = album.title;
    Hint = album.title;
    DateText = album.relizedate;
    tracks = album.tracks;
    Cover.reset();
    HttpCli.reset();
    if (!album.imagesrc.empty()) {
        HttpCli = std::make_unique<THTTPEasy>();
        HttpCli->onFinish = [this](THTTPEasy* h) {
            // A broken or missing cover leaves the place empty.
            if (h->httpCode == 200) Cover = h->getImage();
            if (Cover) Changed();
        };
        HttpCli->getAsync(album.imagesrc);
    }
    Changed();
}

// An empty list sends no command, and an expanded row keeps kLoadingHeight. RequestTarget decides
// whether the arrival finishes a pending Download or ToPlaylist click. The 0 passed as the second
// argument is ignored by the view's handler, which uses albumID instead.
void TAlbumListItem::LoadTracks(const std::vector<TMusicTrack>& newTracks) {
    tracks = newTracks;
    mouseOverTrack = -1;
    Changed();
    if (tracks.empty()) return; // the loading line stays
    switch (RequestTarget) {
    case trtExpand:
        break; // the height follows the tracks
    case trtDownload:
        if (onAlbumCommand) onAlbumCommand(this, 0, acDownload);
        break;
    case trtToPlaylist:
        if (onAlbumCommand) onAlbumCommand(this, 0, acToPlaylist);
        break;
    }
}

// Tracks are requested only when expanding a row that has none. RequestTarget is set to trtExpand
// so that their arrival triggers no command.
void TAlbumListItem::ExpandTracks(bool expand) {
    Expanded = expand;
    HeaderSkin = expand ? "PANEL_LOW" : "PANEL";
    if (!expand) mouseOverTrack = -1;
    Changed();
    if (expand && tracks.empty()) {
        RequestTarget = trtExpand;
        if (onRequestTracks) onRequestTracks(this);
    }
}

// For example, three tracks give 3 * kTrackHeight + kExpandedExtra.
int TAlbumListItem::Height() const {
    if (!Expanded) return kCollapsedHeight;
    if (tracks.empty()) return kLoadingHeight;
    return int(tracks.size()) * kTrackHeight + kExpandedExtra;
}

// onExpand runs before the row expands, so the view can first collapse the row that was open
// before.
void TAlbumListItem::HeaderClick() {
    if (Expanded) {
        ExpandTracks(false);
        return;
    }
    if (onExpand) onExpand(this);
    ExpandTracks(true);
}

// With tracks already loaded, the command goes out at once. Otherwise the target is remembered,
// and LoadTracks sends the command when the tracks arrive.
void TAlbumListItem::Request(TTrackRequestTarget target, TAlbumCommand command) {
    if (tracks.empty()) {
        RequestTarget = target;
        if (onRequestTracks) onRequestTracks(this);
    } else if (onAlbumCommand) {
        onAlbumCommand(this, 0, command);
    }
}

void TAlbumListItem::DownloadClick() {
    Request(trtDownload, acDownload);
}
void TAlbumListItem::ToPlaylistClick() {
    Request(trtToPlaylist, acToPlaylist);
}

void TAlbumListItem::TrackCommand(int trackIndex, TTrackCommand Command) {
    if (onTrackCommand) onTrackCommand(this, trackIndex, 0, Command);
}

// The row repaints only when the hovered track changes, but the view is told about every move.
void TAlbumListItem::TrackMouseMove(int trackIndex) {
    if (trackIndex != mouseOverTrack) {
        mouseOverTrack = trackIndex;
        Changed();
    }
    if (onAlbumMouseMove) onAlbumMouseMove(this);
}

void TAlbumListItem::MouseLeave() {
    if (mouseOverTrack == -1) return;
    mouseOverTrack = -1;
    Changed();
}

void TAlbumView::AlbumMouseLeave(TAlbumListItem* row) {
    row->MouseLeave();
    // The buttons show only while the pointer is over their row.
    if (row->albumID != mouseOverFrame) return;
    row->ShowButtons(false);
    mouseOverFrame = -1;
}

void TAlbumListItem::ShowButtons(bool show) {
    if (ButtonsVisible == show) return;
    ButtonsVisible = show;
    Changed();
}

// Resets the open row and the hovered row together with the rows themselves.
void TAlbumView::Clear() {
    frames.clear();
    CurAlbum = -1;
    mouseOverFrame = -1;
    if (onRowsChanged) onRowsChanged(this);
}

// Each row's albumID is its index, which is what lets Row(albumID) find it later. The row is
// stored before LoadAlbum runs, so its first Changed happens while it is already counted.
void TAlbumView::LoadAlbums(const std::vector<TMusicAlbum>& albums) {
    frames.clear();
    CurAlbum = -1;
    mouseOverFrame = -1;
    for (size_t i = 0; i < albums.size(); ++i) {
        auto row = std::make_unique<TAlbumListItem>();
        TAlbumListItem* r = row.get();
        r->onExpand = [this](TAlbumListItem* s) { AlbumExpand(s); };
        r->onRequestTracks = [this](TAlbumListItem* s) {
            if (onLoadTracks) onLoadTracks(this, s->albumID);
        };
        r->onAlbumMouseMove = [this](TAlbumListItem* s) { AlbumMouseMove(s); };
        r->onAlbumCommand = [this](void* s, int, TAlbumCommand c) {
            if (onAlbumCommand) onAlbumCommand(this, static_cast<TAlbumListItem*>(s)->albumID, c);
        };
        r->onTrackCommand = [this](void* s, int TrackN, int, TTrackCommand c) {
            if (onTrackCommand)
                onTrackCommand(this, TrackN, static_cast<TAlbumListItem*>(s)->albumID, c);
        };
        frames.push_back(std::move(row));
        r->LoadAlbum(int(i), albums[i]);
    }
    if (onRowsChanged) onRowsChanged(this);
}

// An index out of range is ignored.
void TAlbumView::LoadTracks(int index, const std::vector<TMusicTrack>& tracks) {
    if (index < 0 || index >= Count()) return;
    Row(index).LoadTracks(tracks);
}

// Collapses the row that was open, unless it is the row now expanding. This keeps at most one row
// expanded.
void TAlbumView::AlbumExpand(TAlbumListItem* row) {
    if (CurAlbum >= 0 && CurAlbum < Count() && CurAlbum != row->albumID)
        Row(CurAlbum).ExpandTracks(false);
    CurAlbum = row->albumID;
}

// onFocusContainer fires on every move. The buttons move from the previously hovered row to this
// one only when the row changes.
void TAlbumView::AlbumMouseMove(TAlbumListItem* row) {
    if (onFocusContainer) onFocusContainer(this);
    if (row->albumID == mouseOverFrame) return;
    if (mouseOverFrame >= 0 && mouseOverFrame < Count()) Row(mouseOverFrame).ShowButtons(false);
    mouseOverFrame = row->albumID;
    row->ShowButtons(true);
}

} // namespace zrv
