// The artist view of the music search with its two tabs, the biography and the discography.
// Toolkit-free; search_music_view.h shows it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "core/http_easy.h"
#include "music/album_view.h"
#include "music/albums_parser.h"

namespace zrv {

// Where the catalogue lives: its Russian site, its main site and its image server.
struct TCatalogueHosts {
    std::string ru, main, image;
};

// The artist page that holds the biography and the artist record.
std::string ArtistPageUrl(const std::string& ruBase, const std::string& artist);

using TMusicByArtistEvent = std::function<void(void* sender, const std::string& artist)>;

// Frames raise this after anything they show has changed.
template <class T> using TFrameChange = std::function<void(T*)>;

class TSearchMusicInfoFrame {
public:
    explicit TSearchMusicInfoFrame(std::string ruBase);

    void Find(const std::string& artist_name, const std::string& id_artist);
    void FindWithWiki(const std::string& artist_name, const std::string& id_artist,
                      const std::string& wiki);

    std::string CurArtist;
    std::unique_ptr<THTTPEasy> Http_GetText;
    bool Visible = true;
    bool LoadingVisible = false; // "Поиск досье..." with the progress bar
    int Progress = 0;
    bool TextVisible = true;
    std::string Text; // the box's text
    TFrameChange<TSearchMusicInfoFrame> onChange;

private:
    std::string ru_;
    bool Start(const std::string& artist_name);
    void Show(const std::string& page);
};

class TSearchMusicDiscographyFrame {
public:
    explicit TSearchMusicDiscographyFrame(const TCatalogueHosts& hosts);
    ~TSearchMusicDiscographyFrame();

    void Find(const std::string& artist_name);

    TAlbumsModel Model;
    std::unique_ptr<TAlbumView> View;
    std::unique_ptr<TAlbums_parser> Parser;
    int curLoadAlbum = -1;
    bool Visible = false;
    TFrameChange<TSearchMusicDiscographyFrame> onChange;

private:
    // The parser fetches one album page at a time; rows asking meanwhile wait their turn
    // instead of cutting off the album being fetched.
    std::deque<int> waiting_;
    bool loadingTracks_ = false;
    void RequestTracks(int index);
    void NextTracks();
};

enum TMusicArtistTabs { matInfo, matAlbums };

class TSearchMusicArtistFrame {
public:
    explicit TSearchMusicArtistFrame(const TCatalogueHosts& hosts);
    ~TSearchMusicArtistFrame();

    void Find(const std::string& artist_name, const std::string& id_artist,
              const std::string& image_artist);
    void LoadFromName(const std::string& artist_name);
    // The tab buttons "Досье", "Альбомы" and "   Композиции".
    void InfoTabClick();
    void AlbumsTabClick();
    void TracksClick();

    TMusicArtistTabs CurTab = matInfo;
    std::string CurrentArtist, CurrentArtistID;
    std::string ArtistName; // the text beside "Исполнитель:"
    TPixbufPtr Picture;     // none: a white square
    bool Visible = false;
    std::unique_ptr<TSearchMusicInfoFrame> InfoFrame;
    std::unique_ptr<TSearchMusicDiscographyFrame> DiscographyFrame;
    std::unique_ptr<THTTPEasy> Http_Image, Http_Artist;
    TMusicByArtistEvent onMusicByArtist;
    TFrameChange<TSearchMusicArtistFrame> onChange;

private:
    TCatalogueHosts hosts_;
    void Changed();
    void FetchPicture(const std::string& url);
    void ShowTab(TMusicArtistTabs tab);
    void ArtistPage(const std::string& page);
};

} // namespace zrv
