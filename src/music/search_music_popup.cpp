// Artist suggestions from the catalogue's autocomplete answer, thumbnails fetched per row.
#include "music/search_music_popup.h"

#include <glib.h>

namespace zrv {

TSearchMusicPopupFrame::TSearchMusicPopupFrame(std::string ruBase, std::string imageBase)
    : ru_(std::move(ruBase)), image_(std::move(imageBase)) {}

TSearchMusicPopupFrame::~TSearchMusicPopupFrame() {
    http_.reset();
    Rows.clear();
}

void TSearchMusicPopupFrame::Changed() {
    if (onChange) onChange(this);
}

void TSearchMusicPopupFrame::Find(const std::string& text) {
    ++Generation;
    Rows.clear(); // drops the thumbnails still under way
    http_.reset();
    gchar* t = g_strstrip(g_strdup(text.c_str()));
    const std::string trimmed(t);
    g_free(t);
    const std::string quoted = " \"" + trimmed + "\"";
    ArtistsHeader = "Исполнители" + quoted;
    AlbumsHeader = "Альбомы" + quoted;
    TracksHeader = "Композиции" + quoted;
    lastfmText.clear();
    const unsigned gen = Generation;
    http_ = std::make_unique<THTTPEasy>();
    http_->onFinish = [this, gen](THTTPEasy* h) { Answer(gen, h->getUTF8Text()); };
    http_->onFail = [this, gen](THTTPEasy*) { Answer(gen, std::string()); };
    http_->getAsync(AutocompleteUrl(ru_, trimmed));
    Changed();
}

void TSearchMusicPopupFrame::Answer(unsigned generation, std::string text) {
    if (generation != Generation) return;
    lastfmText = std::move(text);
    TLastFmParser parser;
    if (!parser.Parse2(lastfmText)) return; // no suggestions; the box stays usable
    for (const auto& a : parser.Artists) {
        auto row = std::make_unique<TArtistRow>();
        row->id = a->id;
        row->name = a->artist;
        row->image = a->image;
        if (!row->image.empty()) {
            const int index = int(Rows.size());
            row->http = std::make_unique<THTTPEasy>();
            row->http->onFinish = [this, generation, index](THTTPEasy* h) {
                if (generation != Generation || size_t(index) >= Rows.size()) return;
                // JPEG, else GIF, else PNG; a thumbnail that fails leaves no picture.
                Rows[size_t(index)]->thumb = h->getImage();
                if (Rows[size_t(index)]->thumb && onThumb) onThumb(this, index);
            };
            row->http->getAsync(image_ + "/serve/34s/" + row->image);
        }
        Rows.push_back(std::move(row));
    }
    ArtistPanelVisible = !Rows.empty();
    NotFoundVisible = Rows.empty();
    Visible = true;
    Changed();
}

void TSearchMusicPopupFrame::ArtistClick(int row) {
    if (row < 0 || size_t(row) >= Rows.size()) return;
    // Copies: the handler may start a new search, which clears the rows.
    const std::string id = Rows[size_t(row)]->id, name = Rows[size_t(row)]->name,
                      image = Rows[size_t(row)]->image;
    if (onSelectArtist) onSelectArtist(this, id, name, image);
}

void TSearchMusicPopupFrame::VKSearchClick() {
    if (onVKSearch) onVKSearch(this);
}

void TSearchMusicPopupFrame::Hide() {
    // An answer still under way must not bring the list back over what replaced it.
    ++Generation;
    http_.reset();
    if (!Visible) return;
    Visible = false;
    Changed();
}

} // namespace zrv
