// The artist view: picture, name and the biography and discography tabs, filled from the catalogue.
#include "music/search_music_artist.h"

#include <algorithm>

#include "core/post_data.h"

namespace zrv {

// The artist name goes through UrlEncodeStrict before it becomes a path segment, so a base "B" and
// an artist "Muse" give "B/music/Muse/+wiki". The biography request and LoadFromName both build
// their URL here.
std::string ArtistPageUrl(const std::string& ruBase, const std::string& artist) {
    return ruBase + "/music/" + UrlEncodeStrict(artist) + "/+wiki";
}

// --- biography ---

TSearchMusicInfoFrame::TSearchMusicInfoFrame(std::string ruBase) : ru_(std::move(ruBase)) {}

// This is the shared front half of Find and FindWithWiki. It returns false for the artist already
// current, and those callers then do nothing. Otherwise it records the artist, switches to the
// loading panel with progress 0, and notifies, so the view shows loading before any answer
// arrives.
bool TSearchMusicInfoFrame::Start(const std::string& artist_name) {
    if (artist_name == CurArtist) return false; // the text shown is this artist's already
    CurArtist = artist_name;
    Http_GetText.reset(); // an older artist's answer must not land here
    LoadingVisible = true;
    Progress = 0;
    TextVisible = false;
    if (onChange) onChange(this);
    return true;
}

// BiographyText extracts the text from a whole artist page. Only then does the loading panel give
// way to the text box.
void TSearchMusicInfoFrame::Show(const std::string& page) {
    Text = BiographyText(page);
    LoadingVisible = false;
    TextVisible = true;
    if (onChange) onChange(this);
}

void TSearchMusicInfoFrame::Find(const std::string& artist_name, const std::string&) {
    if (!Start(artist_name)) return;
    // This is a fresh request for each new artist; Start has already dropped the previous one. The
    // second parameter is not used.
    Http_GetText = std::make_unique<THTTPEasy>();
    Http_GetText->onFinish = [this](THTTPEasy* h) { Show(h->getUTF8Text()); };
    // The loading panel stays, but asking again for this artist tries again.
    Http_GetText->onFail = [this](THTTPEasy*) { CurArtist.clear(); };
    Http_GetText->getAsync(ArtistPageUrl(ru_, artist_name));
}

// The biography is taken from a page the caller already holds, without a request of its own. If
// the artist is already current, the page is not parsed again.
void TSearchMusicInfoFrame::FindWithWiki(const std::string& artist_name, const std::string&,
                                         const std::string& wiki) {
    if (Start(artist_name)) Show(wiki);
}

// --- discography ---

TSearchMusicDiscographyFrame::TSearchMusicDiscographyFrame(const TCatalogueHosts& hosts)
    : View(std::make_unique<TAlbumView>()),
      Parser(std::make_unique<TAlbums_parser>(Model, hosts.ru, hosts.main)) {
    // Once the album list is parsed, the view is given every album in the model at once.
    Parser->onAlbumsEnd = [this](TAlbums_parser*) { View->LoadAlbums(Model.Albums); };
    View->onLoadTracks = [this](TAlbumView*, int index) { RequestTracks(index); };
    // The busy flag is cleared before NextTracks so that the next queued album can start.
    // curLoadAlbum is checked against the model's size, so an index beyond the current album list
    // fills no row.
    Parser->onAlbumTracksEnd = [this](TAlbums_parser*) {
        loadingTracks_ = false;
        if (curLoadAlbum >= 0 && size_t(curLoadAlbum) < Model.Albums.size())
            View->LoadTracks(curLoadAlbum, Model.Albums[size_t(curLoadAlbum)].tracks);
        NextTracks();
    };
    // A page that never comes leaves its row loading, but not the rows after it.
    auto parserFail = Parser->Http->onFail;
    // The parser's own failure handler is kept and still runs first; it is wrapped rather than
    // replaced.
    Parser->Http->onFail = [this, parserFail](THTTPEasy* h) {
        if (parserFail) parserFail(h);
        loadingTracks_ = false;
        NextTracks();
    };
}

// An album already being fetched or already waiting is not queued again. Three clicks on row 5
// while row 2 loads leave the queue as [5].
void TSearchMusicDiscographyFrame::RequestTracks(int index) {
    if ((loadingTracks_ && index == curLoadAlbum) ||
        std::find(waiting_.begin(), waiting_.end(), index) != waiting_.end())
        return;
    waiting_.push_back(index);
    NextTracks();
}

// The queue only moves when nothing is being fetched. It is called after each request, each finish
// and each failure, so a queue [2, 7] fetches 2, then 7, and then stops.
void TSearchMusicDiscographyFrame::NextTracks() {
    if (loadingTracks_ || waiting_.empty()) return;
    curLoadAlbum = waiting_.front();
    waiting_.pop_front();
    loadingTracks_ = true;
    Parser->GetAlbumTracks(curLoadAlbum);
}

TSearchMusicDiscographyFrame::~TSearchMusicDiscographyFrame() {
    // The parser's requests end before the rows they would fill.
    Parser.reset();
    View.reset();
}

// Asking again for the artist the model already holds keeps the shown discography, so switching
// tabs back and forth does not refetch it. A new artist clears the rows and the queue and asks for
// the first page of albums.
void TSearchMusicDiscographyFrame::Find(const std::string& artist_name) {
    if (artist_name == Model.Atrist) return;
    View->Clear();
    waiting_.clear();
    loadingTracks_ = false;
    Model.Atrist = artist_name;
    Parser->GetAlbums(1);
}

// --- artist view ---

TSearchMusicArtistFrame::TSearchMusicArtistFrame(const TCatalogueHosts& hosts)
    : InfoFrame(std::make_unique<TSearchMusicInfoFrame>(hosts.ru)),
      DiscographyFrame(std::make_unique<TSearchMusicDiscographyFrame>(hosts)), hosts_(hosts) {}

TSearchMusicArtistFrame::~TSearchMusicArtistFrame() {
    Http_Artist.reset();
    Http_Image.reset();
}

void TSearchMusicArtistFrame::Changed() {
    if (onChange) onChange(this);
}

// A new picture request replaces any earlier one. The image from the answer is stored even when it
// is empty, and the view is told either way.
void TSearchMusicArtistFrame::FetchPicture(const std::string& url) {
    Http_Image = std::make_unique<THTTPEasy>();
    Http_Image->onFinish = [this](THTTPEasy* h) {
        Picture = h->getImage(); // a broken picture leaves the white square
        Changed();
    };
    Http_Image->getAsync(url);
}

// Exactly one of the two frames is made visible. Both are notified, so the hidden one's view
// updates as well.
void TSearchMusicArtistFrame::ShowTab(TMusicArtistTabs tab) {
    InfoFrame->Visible = tab == matInfo;
    DiscographyFrame->Visible = tab == matAlbums;
    if (InfoFrame->onChange) InfoFrame->onChange(InfoFrame.get());
    if (DiscographyFrame->onChange) DiscographyFrame->onChange(DiscographyFrame.get());
}

// This is the path from a suggestion, where the id and image are already known. The image name is
// served from the image host at the 126s size, and an empty name leaves the white square. Only the
// current tab's frame is asked; the other tab loads when it is clicked.
void TSearchMusicArtistFrame::Find(const std::string& artist_name, const std::string& id_artist,
                                   const std::string& image_artist) {
    Http_Artist.reset(); // a page asked for by name earlier would replace this artist
    CurrentArtist = artist_name;
    CurrentArtistID = id_artist;
    ArtistName = artist_name + " ";
    Picture.reset();
    Http_Image.reset();
    if (!image_artist.empty()) FetchPicture(hosts_.image + "/serve/126s/" + image_artist);
    Changed();
    // After a name that found no record both tabs are hidden: show the current one again.
    ShowTab(CurTab);
    if (CurTab == matInfo)
        InfoFrame->Find(artist_name, id_artist);
    else
        DiscographyFrame->Find(artist_name);
}

// This is the path when only a name is known. Both tabs are hidden and each frame is notified. The
// artist page is then fetched to find the catalogue's own record for the name.
void TSearchMusicArtistFrame::LoadFromName(const std::string& artist_name) {
    Picture.reset();
    Http_Image.reset();
    InfoFrame->Visible = false;
    DiscographyFrame->Visible = false;
    ArtistName = "Загрузка...";
    Changed();
    if (InfoFrame->onChange) InfoFrame->onChange(InfoFrame.get());
    if (DiscographyFrame->onChange) DiscographyFrame->onChange(DiscographyFrame.get());
    Http_Artist = std::make_unique<THTTPEasy>();
    Http_Artist->onFinish = [this](THTTPEasy* h) { ArtistPage(h->getUTF8Text()); };
    Http_Artist->getAsync(ArtistPageUrl(hosts_.ru, artist_name));
}

// The catalogue's name replaces the one that was asked for and serves as the ID too. The record's
// image is used as a full URL, without the image host. The info tab reuses this same page through
// FindWithWiki, so the biography needs no second request.
void TSearchMusicArtistFrame::ArtistPage(const std::string& page) {
    std::string name, image;
    if (!ParseArtistRecord(page, name, image)) return; // "Загрузка..." stays
    CurrentArtist = name;
    CurrentArtistID = name;
    ArtistName = name + " ";
    if (!image.empty()) FetchPicture(image);
    Changed();
    ShowTab(CurTab);
    if (CurTab == matInfo)
        InfoFrame->FindWithWiki(name, name, page);
    else
        DiscographyFrame->Find(name);
}

// A click on the tab already shown does nothing. Find itself skips an artist it already shows.
void TSearchMusicArtistFrame::InfoTabClick() {
    if (CurTab == matInfo) return;
    CurTab = matInfo;
    ShowTab(CurTab);
    InfoFrame->Find(CurrentArtist, CurrentArtistID);
}

void TSearchMusicArtistFrame::AlbumsTabClick() {
    if (CurTab == matAlbums) return;
    CurTab = matAlbums;
    ShowTab(CurTab);
    DiscographyFrame->Find(CurrentArtist);
}

// The artist view's "Композиции" button hands the current artist to whoever listens, for a track
// search.
void TSearchMusicArtistFrame::TracksClick() {
    if (onMusicByArtist) onMusicByArtist(this, CurrentArtist);
}

} // namespace zrv
