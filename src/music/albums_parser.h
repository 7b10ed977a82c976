// The catalogue's artist pages: album lists with paging, album track lists, biography and artist
// record.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/http_easy.h"
#include "music/audio_track.h"

namespace zrv {

struct TAlbumsModel {
    std::string Atrist; // the artist whose albums are held
    std::vector<TMusicAlbum> Albums;
};

// "5 Март 2012" from "2012-03-05"; the year alone without a month.
std::string DateText(const std::string& d);

struct TAlbumListPage {
    int current = 0, last = 0;
};
// Appends the albums of one album list page; `ruBase` is the site's root address.
TAlbumListPage ParseAlbumListPage(const std::string& text, const std::string& ruBase,
                                  std::vector<TMusicAlbum>& albums);
// The track rows of an album page.
std::vector<TMusicTrack> ParseAlbumPage(const std::string& text);

inline constexpr const char* kNoBiography = "Информация не найдена";
// The biography as plain text with CR LF line breaks; kNoBiography without one.
std::string BiographyText(const std::string& page);
// The artist's name and picture from the artist page; false without the record.
bool ParseArtistRecord(const std::string& page, std::string& name, std::string& image);

class TAlbums_parser {
public:
    // `ruBase`: the Russian site for lists, `mainBase`: the main site for album pages.
    TAlbums_parser(TAlbumsModel& albums, std::string ruBase, std::string mainBase);

    void GetAlbums(int Page);
    void GetAlbumTracks(int index);
    void Clear() { Albums.Albums.clear(); }

    int CurAlbum = -1;
    TAlbumsModel& Albums;
    std::unique_ptr<THTTPEasy> Http;
    std::function<void(TAlbums_parser*)> onAlbumsEnd;
    std::function<void(TAlbums_parser*)> onAlbumTracksEnd;

private:
    enum class Req { None, List, Tracks };
    std::string ru_, main_;
    Req req_ = Req::None;
    int requestedPage_ = 0;
    void Finished();
};

} // namespace zrv
