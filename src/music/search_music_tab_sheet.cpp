// The search box: suggestions half a second after the last key, Enter searches VK, the player's
// artist opens the artist view.
#include "music/search_music_tab_sheet.h"

#include "core/html_decode.h"

namespace zrv {

// The suggestion list's artist click leads to doSelectArtist, and its empty-result button leads to
// the VK search. The artist view's tracks button is re-raised with this frame as the sender.
TSearchMusicTabSheetFrame::TSearchMusicTabSheetFrame(const TCatalogueHosts& hosts)
    : SearchMusicPopup_Frame(std::make_unique<TSearchMusicPopupFrame>(hosts.ru, hosts.image)),
      SearchMusicArtist_Frame(std::make_unique<TSearchMusicArtistFrame>(hosts)) {
    DelaySearchTimer.onTimer = [this](TZrvTimer*) { onDelaySearchTimer(); };
    SearchMusicPopup_Frame->onSelectArtist =
        [this](void*, const std::string& id, const std::string& name, const std::string& image) {
            doSelectArtist(id, name, image);
        };
    SearchMusicPopup_Frame->onVKSearch = [this](TSearchMusicPopupFrame*) { doVKSearch(); };
    SearchMusicArtist_Frame->onMusicByArtist = [this](void*, const std::string& artist) {
        if (onMusicByArtist) onMusicByArtist(this, artist);
    };
}

// The timer is stopped first, so a pending delayed search cannot fire into the frames being
// destroyed.
TSearchMusicTabSheetFrame::~TSearchMusicTabSheetFrame() {
    DelaySearchTimer.setEnabled(false);
    SearchMusicArtist_Frame.reset();
    SearchMusicPopup_Frame.reset();
}

// Text set by code takes the same change path as typing, so the clear button and the hiding of the
// list stay consistent.
void TSearchMusicTabSheetFrame::SetText(const std::string& text) {
    EdAudioSearch = text;
    EdAudioSearchChange(text);
}

void TSearchMusicTabSheetFrame::ShowArtist(bool show) {
    TSearchMusicArtistFrame& a = *SearchMusicArtist_Frame;
    if (a.Visible == show) return;
    a.Visible = show;
    if (a.onChange) a.onChange(&a);
}

void TSearchMusicTabSheetFrame::EdAudioSearchChange(const std::string& text) {
    EdAudioSearch = text;
    ClearVisible = !text.empty();
    if (text.empty()) SearchMusicPopup_Frame->Hide();
    if (onChange) onChange(this);
}

// Each key that changes the text restarts the timer, so suggestions are asked for only once typing
// pauses. Empty text leaves the timer off.
void TSearchMusicTabSheetFrame::EdAudioSearchKeyUp() {
    if (EdAudioSearch == CurrentSearch) return; // arrows, shifts: nothing new to look up
    DelaySearchTimer.setEnabled(false);
    if (!EdAudioSearch.empty()) DelaySearchTimer.setEnabled(true);
    CurrentSearch = EdAudioSearch;
}

// The timer fires once per pause. The old suggestions and the artist view go away before the new
// lookup.
void TSearchMusicTabSheetFrame::onDelaySearchTimer() {
    DelaySearchTimer.setEnabled(false);
    SearchMusicPopup_Frame->Hide();
    ShowArtist(false);
    SearchMusicPopup_Frame->Find(CurrentSearch);
}

// A return of true means Enter was handled here; any other key is left to the box.
bool TSearchMusicTabSheetFrame::EdAudioSearchKeyPress(bool enter) {
    if (!enter) return false;
    doVKSearch();
    return true;
}

void TSearchMusicTabSheetFrame::doVKSearch() {
    if (onMusicByArtist) onMusicByArtist(this, EdAudioSearch);
}

void TSearchMusicTabSheetFrame::ClearAudioSBClick() {
    SetText("");
    ShowArtist(false);
}

// The list hides first, then the box shows the chosen name. The artist view is made visible before
// it is filled.
void TSearchMusicTabSheetFrame::doSelectArtist(const std::string& id, const std::string& name,
                                               const std::string& image) {
    SearchMusicPopup_Frame->Hide();
    SetText(name);
    ShowArtist(true);
    SearchMusicArtist_Frame->Find(name, id, image);
}

// Only the artist is shown; the title comes along with the report.
void TSearchMusicTabSheetFrame::doVKNewTrack(const std::string& artist, const std::string&) {
    // The decoder is built once and shared by every call.
    static const THTMLDecode decoder;
    const std::string a = decoder.Convert(artist);
    // Storing the artist as CurrentSearch means a later key-up with unchanged text starts no
    // suggestion lookup. Stopping the timer keeps a pending lookup from hiding this artist view.
    if (a == CurrentSearch) return;
    CurrentSearch = a;
    SetText(a);
    DelaySearchTimer.setEnabled(false);
    SearchMusicPopup_Frame->Hide();
    ShowArtist(true);
    SearchMusicArtist_Frame->LoadFromName(a);
}

} // namespace zrv
