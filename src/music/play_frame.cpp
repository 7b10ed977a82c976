// Player logic: the playlist, the four play modes and the stream's life on the audio library.
#include "music/play_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/json_path.h"
#include "core/log.h"
#include "ui/skin_manager.h"

namespace zrv {

// Indexed by the current mode, each hint describes the switch to the next one in the order a left
// click cycles through them: 0, 1, 2, 3, then back to 0.
const char* const kPlayModeHints[4] = {
    "Изменить режим воспроизведения\n<b>'Повторять все'</b>\nна\n<b>'Повторять один "
    "трек'</b>",
    "Изменить режим воспроизведения\n<b>'Повторять один трек'</b>\nна\n<b>'Случайный "
    "выбор трека'</b>",
    "Изменить режим воспроизведения\n<b>'Случайный выбор трека'</b>\nна\n<b>'Проиграть и "
    "остановить'</b>",
    "Изменить режим воспроизведения\n<b>'Проиграть и остановить'</b>\nна\n<b>'Повторять "
    "все'</b>",
};
const char* const kStartPlayModeHint =
    "Изменить режим воспроизведения\n<b>Повторять все</b>\nна\n<b>Повторять один трек</b>";
const char* const kNotFoundSuffix = " (не найден)";

// Negative, NaN and infinite inputs show as 0:00, and hours appear only from 3600 s. For example,
// 125.5 rounds to 126 and gives "2:06", while 3725 gives h=1, m=2, s=5 and so "1:02:05".
std::string FormatPlayTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // nearbyint under the default rounding mode sends halves to the even neighbour.
    long long total = (long long)std::nearbyint(seconds);
    long long h = total / 3600, m = (total / 60) % 60, s = total % 60;
    char buf[64];
    if (h > 0)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, s);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", m, s);
    return buf;
}

// The offset is wrapped into one period, so it never grows without bound as the title scrolls. A
// text narrower than the box repeats every box width, and a wider one every text width plus a
// quarter box as a gap. With w=100, W=200 and offset -50, offset becomes 150 and the second copy
// stands at -50. With w=300, W=200 the span is 350, so -400 becomes 300 and -50 is returned. With
// W<=0 the offset is left as it is.
int TitleSecondX(int w, int W, int& offset) {
    if (W <= 0) return offset;
    if (w < W) {
        while (offset < 0)
            offset += W;
        offset %= W;
        return offset - W;
    }
    int span = w + W / 4;
    while (offset < 0)
        offset += span;
    offset %= span;
    return offset - span;
}

// Each timer's tick is routed to its method here, so ticks from the timers and direct calls in
// tests take the same path.
TPlay_Frame::TPlay_Frame(TAudioLibrary& audio) : audio_(audio) {
    RepeatHint = kStartPlayModeHint;
    TrackTimer.onTimer = [this](TZrvTimer*) { TrackTimerTick(); };
    TimerSpectre.onTimer = [this](TZrvTimer*) { SpectrumTick(); };
    TitleTimer.onTimer = [this](TZrvTimer*) { TitleTick(); };
}

// The stream is left to the end of the process, as the entries are freed.
TPlay_Frame::~TPlay_Frame() = default;

// Every visible change raises both callbacks, so the media controls learn of each change the view
// learns of.
void TPlay_Frame::Changed() {
    if (onChange) onChange(this);
    if (onPlayState) onPlayState(this);
}

void TPlay_Frame::ListChanged() {
    if (onPlaylistChange) onPlaylistChange(this);
}

// A linear search in view order; an entry that has been removed from Rows gives -1.
int TPlay_Frame::RowOf(PPlayListItem item) const {
    auto it = std::find(Rows.begin(), Rows.end(), item);
    return it == Rows.end() ? -1 : int(it - Rows.begin());
}

// Every row is deselected first. An out-of-range row such as -1 leaves nothing selected and leaves
// FocusedItem unchanged.
void TPlay_Frame::SelectOnly(int row) {
    for (auto* r : Rows)
        r->selected = false;
    if (row >= 0 && row < RowCount()) {
        Rows[size_t(row)]->selected = true;
        FocusedItem = Rows[size_t(row)];
    }
}

int TPlay_Frame::SelectedRow() const {
    for (size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i]->selected) return int(i);
    return -1;
}

// Looks an entry up by its lasting index rather than its row, so an answer that arrives after rows
// were moved still finds the same entry, or nullptr if it was deleted.
PPlayListItem TPlay_Frame::FindIndex(int trackN) const {
    for (auto& e : TrackList)
        if (e->index == trackN) return e.get();
    return nullptr;
}

void TPlay_Frame::AddTrack(const std::string& url, const std::string& artist,
                           const std::string& title) {
    TVKAudioTrack t;
    t.URL = url;
    t.Artist = artist;
    t.Title = title;
    AddTrackFull(t);
}

// Each entry takes the next LastIndex, which is never reused, and is owned by TrackList while also
// appended to Rows. NotFound is cleared so a loaded or re-added track is tried again.
void TPlay_Frame::AddTrackFull(const TVKAudioTrack& track) {
    auto e = std::make_unique<TPlayListItem>();
    e->index = LastIndex++;
    e->track = track;
    e->track.NotFound = false;
    e->caption = track.Artist + " - " + track.Title;
    Rows.push_back(e.get());
    TrackList.push_back(std::move(e));
    ListChanged();
    Changed();
}

// Plays a track from outside the playlist. TrackItem is cleared, so a dead URL raises no onBadURL
// and an ended stream stops instead of going on to a row.
void TPlay_Frame::PlayTrack(const std::string& url, const std::string& artist,
                            const std::string& title) {
    TrackItem = nullptr;
    SelectOnly(-1);
    if (onSearchMusicInfo) onSearchMusicInfo(this, artist, title);
    NowPlaying = TVKAudioTrack{};
    NowPlaying.URL = url;
    NowPlaying.Artist = artist;
    NowPlaying.Title = title;
    PlayURL(url, artist + " - " + title);
}

// Takes a search answer for entry trackN; an entry deleted meanwhile is ignored. Either way the
// entry is played again: a new URL plays, and a not-found entry makes PlayItem skip on.
void TPlay_Frame::UpdateTrack(int trackN, const TVKAudioTrack& audio) {
    PPlayListItem e = FindIndex(trackN);
    if (!e) return;
    // A search that found nothing hands the old track back; its URL already
    // failed, so taking it again would fail and ask again for ever.
    if (!audio.URL.empty() && audio.URL != e->track.URL) {
        e->track = audio;
        e->caption = audio.Artist + " - " + audio.Title;
    } else {
        e->track.NotFound = true;
        e->caption = e->track.Artist + " - " + e->track.Title + kNotFoundSuffix;
    }
    ListChanged();
    Changed();
    // If the entry has no row, RowOf gives -1 and PlayItem does nothing.
    PlayItem(RowOf(e));
}

// Rows holds raw pointers into TrackList, so the row goes first, before the owning entry is
// destroyed. TrackItem is left for the callers to reset.
void TPlay_Frame::RemoveItem(PPlayListItem item) {
    Rows.erase(std::remove(Rows.begin(), Rows.end(), item), Rows.end());
    if (FocusedItem == item) FocusedItem = nullptr;
    TrackList.erase(std::remove_if(TrackList.begin(), TrackList.end(),
                                   [item](const auto& p) { return p.get() == item; }),
                    TrackList.end());
    ListChanged();
}

// onPlaylistChange is raised only when there were entries. The stream itself is not stopped and
// keeps playing.
void TPlay_Frame::ClearPlaylist() {
    Rows.clear();
    FocusedItem = nullptr;
    TrackItem = nullptr;
    const bool had = !TrackList.empty();
    TrackList.clear();
    if (had) ListChanged();
    Changed();
}

// TrackItem is cleared even if another row was playing, so the current stream stops at its end
// instead of moving on.
void TPlay_Frame::DeleteFocused() {
    if (Rows.empty() || !FocusedItem) return;
    RemoveItem(FocusedItem);
    TrackItem = nullptr;
    Changed();
}

// Selected rows keep their relative order. With A B C D and B, C selected, dropRow 0 gives B C A
// D. dropRow 1 finds D as the first row that stays and leaves A B C D.
void TPlay_Frame::MoveSelectedRows(int dropRow) {
    std::vector<PPlayListItem> moved;
    for (auto* r : Rows)
        if (r->selected) moved.push_back(r);
    if (moved.empty()) return;
    // A drop onto a row that moves itself lands before the next row that stays.
    PPlayListItem target = nullptr;
    // A negative dropRow skips the search, so target stays null and the rows go to the end.
    for (int i = std::max(dropRow, 0); dropRow >= 0 && i < RowCount(); ++i)
        if (!Rows[size_t(i)]->selected) {
            target = Rows[size_t(i)];
            break;
        }
    Rows.erase(std::remove_if(Rows.begin(), Rows.end(), [](auto* r) { return r->selected; }),
               Rows.end());
    auto pos = target ? std::find(Rows.begin(), Rows.end(), target) : Rows.end();
    Rows.insert(pos, moved.begin(), moved.end());
    // The last moved row becomes TrackItem, so next and previous continue from it.
    TrackItem = moved.back();
    Changed();
}

// Once BASS_Create is set, later calls return at once. A failed audio init leaves it false, so the
// next play attempt tries again.
bool TPlay_Frame::InitBass() {
    if (BASS_Create) return true;
    if (!audio_.Init()) {
        LogInfo(ELogDomain::Music, "No audio output: the track is not played");
        return false;
    }
    audio_.Start();
    Track = 0;
    BeforeMute_Volume = 100;
    TimeText = "0:00 / 0:00";
    // The spectrum is built once, at the sizes set at this moment; later changes to SpectrumWidth
    // or SpectrumHeight do not reach it.
    Spectrum = std::make_unique<TSpectrum>(SpectrumWidth, SpectrumHeight);
    Spectrum->BkgColor = 0x000000;
    Spectrum->SpecHeight = 22;
    Spectrum->PenColor = 0x0078F0;
    Spectrum->PeakColor = 0xFFFFFF;
    Spectrum->DrawType = 1;
    Spectrum->DrawRes = 1;
    Spectrum->FrmClear = true;
    Spectrum->UseBkg = false;
    Spectrum->PeakFall = 1;
    Spectrum->LineFall = 10;
    Spectrum->ColWidth = 1;
    Spectrum->ShowPeak = true;
    StartSpectrumTimer();
    TitleOffset = 0;
    BASS_Create = true;
    return true;
}

// Any previous stream is freed first. If the URL will not open, the playlist entry is reported by
// its index through onBadURL, so a search answer can come back through UpdateTrack.
void TPlay_Frame::PlayURL(const std::string& url, const std::string& caption) {
    if (!InitBass()) return;
    StopTrack();
    TAudioHandle h = audio_.StreamCreateURL(url);
    if (h) {
        Track = h;
        TitleText = ".:: " + caption + " ::.";
        // A network stream may report length 0 here; TrackTimerTick fills PosMax in later.
        PosMax = uint32_t(audio_.ChannelGetLength(h));
        Position = 0;
        audio_.ChannelSetVolume(h, float(Volume) / 100.0f);
        audio_.ChannelPlay(h);
        TrackPause = false;
        TrackTimer.setEnabled(true);
        PlayPauseImage = 1;
        Changed();
    } else if (TrackItem && onBadURL) {
        TVKAudioTrack t = TrackItem->track; // the entry may change under the handler
        onBadURL(this, t, TrackItem->index);
    }
}

// The shown state is reset even when no stream exists.
void TPlay_Frame::StopTrack() {
    if (Track) {
        audio_.StreamFree(Track);
        Track = 0;
    }
    TrackPause = false;
    TrackTimer.setEnabled(false);
    PlayPauseImage = 0;
    TitleText.clear();
    Position = 0;
    TimeText = "0:00 / 0:00";
    Changed();
}

// Without a stream nothing happens. TrackPause also freezes the title in AdvanceTitle.
void TPlay_Frame::TogglePause() {
    if (!Track) return;
    if (TrackPause) {
        audio_.ChannelPlay(Track);
        PlayPauseImage = 1;
        TrackPause = false;
    } else {
        audio_.ChannelPause(Track);
        PlayPauseImage = 0;
        TrackPause = true;
    }
    Changed();
}

// With no stream, the button starts the first row in view order.
void TPlay_Frame::PlayPauseClick() {
    if (Track)
        TogglePause();
    else if (!Rows.empty())
        PlayItem(0);
}

bool TPlay_Frame::AllNotFound() const {
    for (auto* r : Rows)
        if (!r->track.NotFound) return false;
    return true;
}

// A not-found row is skipped through NextTrack, which may come back here, and skips_ counts these
// skips in a row. Once they outnumber the rows, as when shuffle keeps landing on dead rows, the
// rows after this one are scanned in order for a playable one.
void TPlay_Frame::PlayItem(int row) {
    if (row < 0 || row >= RowCount()) return;
    TrackItem = Rows[size_t(row)];
    if (TrackItem->track.NotFound) {
        // Skipping must end once nothing playable is left, and shuffle must
        // not bounce between dead rows for ever.
        if (AllNotFound()) {
            skips_ = 0;
            StopTrack();
            return;
        }
        if (++skips_ > RowCount()) {
            int n = RowCount();
            for (int k = 1; k <= n; ++k)
                if (!Rows[size_t((row + k) % n)]->track.NotFound) {
                    PlayItem((row + k) % n);
                    return;
                }
        }
        NextTrack();
        return;
    }
    skips_ = 0;
    SelectOnly(row);
    // The copy is taken before the callback runs, so the URL and caption played are the ones read
    // here.
    const TVKAudioTrack t = TrackItem->track;
    if (onSearchMusicInfo) onSearchMusicInfo(this, t.Artist, t.Title);
    NowPlaying = t;
    PlayURL(t.URL, t.Artist + " - " + t.Title);
}

// Picks any row but cur: it draws from n-1 values and steps over cur. With n=4 and cur=2, r is
// 0..2 and 2 maps to 3, so rows 0, 1 and 3 are equally likely. Without a valid cur, any of the n
// rows can come. A replaced Random is clamped into range.
int TPlay_Frame::ShuffleRow(int cur) {
    int n = RowCount();
    auto pick = [this](int k) {
        if (Random) return std::clamp(Random(k), 0, k - 1);
        return std::uniform_int_distribution<int>(0, k - 1)(rng_);
    };
    if (cur < 0 || cur >= n) return pick(n);
    int r = pick(n - 1);
    return r >= cur ? r + 1 : r;
}

// When the bar is already at 0, SetSeekPosition would return at once, so the stream is rewound
// here directly; ChannelPlay then restarts the finished channel.
void TPlay_Frame::Replay() {
    if (Position != 0)
        SetSeekPosition(0);
    else if (Track)
        audio_.ChannelSetPosition(Track, 0); // the bar did not move, so nothing else seeks
    audio_.ChannelPlay(Track);
}

// A track that played to its end resets the failure count. Repeat-one replays and shuffle picks
// another row. Otherwise the next row plays, wrapping to row 0 only in repeat-all.
void TPlay_Frame::TrackEnded() {
    failures_ = 0;
    if (!TrackItem) {
        StopTrack();
        return;
    }
    int n = RowCount();
    if (n == 0) return;
    if (n == 1) {
        if (PlayMode != pmPlayAndStop) {
            Replay();
            return;
        }
        StopTrack();
    }
    if (PlayMode == pmRepeatOne) {
        Replay();
        return;
    }
    int cur = RowOf(TrackItem);
    if (PlayMode == pmShuffle) {
        PlayItem(ShuffleRow(cur));
        return;
    }
    if (cur < n - 1)
        PlayItem(cur + 1);
    else if (PlayMode == pmRepeatAll)
        PlayItem(0);
    else
        StopTrack();
}

// A stream that broke mid-track goes on to the next track as the mode orders it, but never
// replays itself: repeat-one and a one-track list stop, where an end would replay the track
// and a dead stream would fail again at once. Once every row has failed in a row (the network
// is gone) the player stops instead of cycling through the list.
void TPlay_Frame::TrackFailed() {
    // The error is read while the broken stream still exists, before PlayItem or StopTrack frees
    // it.
    LogInfo(ELogDomain::Music, "Track broke off: " + TitleText + ": " + audio_.ChannelError(Track));
    const int n = RowCount(), cur = TrackItem ? RowOf(TrackItem) : -1;
    // With 3 rows, the third broken stream in a row stops playback. A playing entry without a row
    // stops too.
    if (cur < 0 || ++failures_ >= n || PlayMode == pmRepeatOne) {
        StopTrack();
        return;
    }
    if (PlayMode == pmShuffle)
        PlayItem(ShuffleRow(cur));
    else if (cur < n - 1)
        PlayItem(cur + 1);
    else if (PlayMode == pmRepeatAll)
        PlayItem(0);
    else
        StopTrack();
}

// Unlike TrackEnded, this wraps to row 0 in every mode but shuffle, and a one-row list resets the
// bar instead of replaying.
void TPlay_Frame::NextTrack() {
    int n = RowCount();
    if (!TrackItem || n == 0) return;
    if (n == 1) {
        if (PlayMode != pmPlayAndStop) {
            SetSeekPosition(0);
            return;
        }
        StopTrack();
    }
    int cur = RowOf(TrackItem);
    if (PlayMode == pmShuffle)
        PlayItem(ShuffleRow(cur));
    else
        PlayItem(cur + 1 < n && cur >= 0 ? cur + 1 : 0);
}

// From row 0 it wraps to the last row.
void TPlay_Frame::PrevTrack() {
    int n = RowCount();
    if (!TrackItem || n == 0) return;
    if (n == 1) {
        if (PlayMode != pmPlayAndStop) {
            SetSeekPosition(0);
            return;
        }
        StopTrack();
    }
    int cur = RowOf(TrackItem);
    if (PlayMode == pmShuffle)
        PlayItem(ShuffleRow(cur));
    else
        PlayItem(cur > 0 ? cur - 1 : n - 1);
}

// A left click steps forward through the four modes and a right click backward. Adding 3 instead
// of subtracting 1 keeps the remainder from going negative.
void TPlay_Frame::RepeatMouseDown(bool leftButton) {
    SetPlayMode(leftButton ? (PlayMode + 1) % 4 : (PlayMode + 3) % 4);
}

// mode & 3 keeps any int among the four modes; 5, for example, becomes pmRepeatOne.
void TPlay_Frame::SetPlayMode(int mode) {
    PlayMode = mode & 3;
    RepeatHint = kPlayModeHints[PlayMode];
    Changed();
}

// The mute icon follows the bar: reaching 0 shows muted, and any positive value shows sound again.
void TPlay_Frame::SetVolumePosition(int pos) {
    pos = std::clamp(pos, 0, 100);
    Volume = pos;
    audio_.ChannelSetVolume(Track, float(pos) / 100.0f); // without a stream this fails quietly
    if (pos == 0 && MuteImage == 0)
        MuteImage = 1;
    else if (pos > 0 && MuteImage == 1)
        MuteImage = 0;
    Changed();
}

// The volume before muting is kept so that unmuting returns to it.
void TPlay_Frame::MuteClick() {
    if (MuteImage == 0) {
        BeforeMute_Volume = uint8_t(Volume);
        SetVolumePosition(0);
        MuteImage = 1;
    } else {
        SetVolumePosition(BeforeMute_Volume);
        MuteImage = 0;
    }
    Changed();
}

// Both byte positions are turned into seconds by the stream; positions worth 65 s and 200 s show
// "1:05 / 3:20".
void TPlay_Frame::ShowTime(uint32_t pos) {
    TimeText = FormatPlayTime(audio_.ChannelBytes2Seconds(Track, pos)) + " / " +
               FormatPlayTime(audio_.ChannelBytes2Seconds(Track, PosMax));
}

// An unchanged position returns early, so nothing repaints. A move of a second or less is only
// shown, and onSeeked is raised only after a real seek.
void TPlay_Frame::SetSeekPosition(uint32_t pos) {
    pos = std::min(pos, PosMax);
    if (pos == Position) return;
    Position = pos;
    if (!Track) return;
    TrackTimer.setEnabled(false);
    ShowTime(pos);
    double now = audio_.ChannelBytes2Seconds(Track, audio_.ChannelGetPosition(Track));
    double bar = audio_.ChannelBytes2Seconds(Track, pos);
    // The timer's own updates stay within a second of the stream and must not seek.
    const bool seek = std::fabs(now - bar) > 1.0;
    if (seek) audio_.ChannelSetPosition(Track, pos);
    TrackTimer.setEnabled(true);
    Changed();
    if (seek && onSeeked) onSeeked(this);
}

// Unlike SetSeekPosition, this always seeks and reports, even when the position has not changed.
void TPlay_Frame::SeekTo(uint32_t pos) {
    if (!Track) return;
    pos = std::min(pos, PosMax);
    Position = pos;
    audio_.ChannelSetPosition(Track, pos);
    ShowTime(pos);
    Changed();
    if (onSeeked) onSeeked(this);
}

// Polled by TrackTimer: a stopped channel counts as the end of the track, and a failed one as a
// broken stream.
void TPlay_Frame::TrackTimerTick() {
    if (!Track) return;
    switch (audio_.ChannelIsActive(Track)) {
    case TChannelState::Stopped:
        TrackEnded();
        break;
    case TChannelState::Failed:
        TrackFailed();
        break;
    case TChannelState::Playing: {
        // Each playing tick keeps the spectrum timer on and the title timer off.
        StartSpectrumTimer();
        // A network stream may learn its length only once it plays.
        if (PosMax == 0) PosMax = uint32_t(audio_.ChannelGetLength(Track));
        uint32_t pos = uint32_t(audio_.ChannelGetPosition(Track));
        SetSeekPosition(pos);
        // Shown again here because SetSeekPosition skips an unchanged position, and PosMax may
        // just have become known.
        ShowTime(pos);
        Changed();
        break;
    }
    default:
        break;
    }
}

void TPlay_Frame::StartSpectrumTimer() {
    // Once the spectrum ticks, it moves the title too: one wake-up of the
    // main loop for both instead of two, at the same speed of the title.
    TitleTimer.setEnabled(false);
    TimerSpectre.setEnabled(true);
}

// The title moves by the time spent on spectrum ticks. With 33 ms and 30 ms intervals, 10 ticks
// carry 330 ms and so give 11 pixels.
void TPlay_Frame::SpectrumTick() {
    titleCarryMs_ += int(TimerSpectre.interval());
    const int steps = titleCarryMs_ / int(TitleTimer.interval());
    titleCarryMs_ %= int(TitleTimer.interval());
    if (steps > 0) AdvanceTitle(steps);
    float data[kFFTValues + 1] = {};
    audio_.ChannelGetFFT(Track, data);
    if (!Spectrum) return;
    if (Track) {
        Spectrum->Draw(data, 0, 0);
    } else if (PlayPauseImage == 0) {
        float zeros[kFFTValues + 1] = {};
        Spectrum->Draw(zeros, 0, 0); // lets the bars fall back
    } else {
        return;
    }
    // Fallen bars, a pause or a steady sound give the same picture: no repaint for it.
    if (Spectrum->VisBuff == shownSpectrum_) return;
    shownSpectrum_ = Spectrum->VisBuff;
    if (onSpectrum) onSpectrum(this);
}

void TPlay_Frame::TitleTick() {
    AdvanceTitle(1);
}

// Pixels move the title left. A held mouse button or a pause freezes it.
void TPlay_Frame::AdvanceTitle(int pixels) {
    if (FMDown || TrackPause) return;
    TitleOffset -= pixels;
    if (onTitle) onTitle(this);
}

void TPlay_Frame::TitleMouseDown(int x) {
    FMDown = true;
    TitleDragX = x;
}

// The title follows the pointer's horizontal move since the last event.
void TPlay_Frame::TitleMouseMove(int x) {
    if (!FMDown) return;
    TitleOffset += x - TitleDragX;
    TitleDragX = x;
    if (onTitle) onTitle(this);
}

void TPlay_Frame::TitleMouseUp() {
    FMDown = false;
}

// A row the user chose resets failures_, so a fresh run of failures is allowed.
void TPlay_Frame::PlayRow(int row) {
    failures_ = 0;
    PlayItem(row);
}

void TPlay_Frame::MenuPlay() {
    if (FocusedItem) PlayItem(RowOf(FocusedItem));
}

void TPlay_Frame::MenuDownload() {
    if (FocusedItem && onDownload)
        onDownload(this, FocusedItem->track.URL, FocusedItem->track.Artist,
                   FocusedItem->track.Title);
}

void TPlay_Frame::MenuCopyLink() {
    if (FocusedItem && SetClipboardText) SetClipboardText(FocusedItem->track.URL);
}

void TPlay_Frame::ReloadSkin() {
    // The skin speaks blue-green-red; the title box is painted from red-green-blue.
    auto rgb = [](uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
    TitleBackground = rgb(skinman ? skinman->getColor("Player.Background", kPlayerBackgroundDefault)
                                  : kPlayerBackgroundDefault);
    TitleColor = rgb(skinman ? skinman->getColor("Player.Title", kColorWhite) : kColorWhite);
    Changed();
}

// Entries are written in adding order, not view order, so rows moved by dragging are saved in
// their first order; NotFound is not written.
bool TPlay_Frame::SavePlaylist(const std::string& fileName) const {
    Json root = Json::object();
    root["playlist"] = Json::array();
    for (auto& e : TrackList) {
        Json obj = Json::object();
        WriteAudioTrack(e->track, obj);
        root["playlist"].push_back(std::move(obj));
    }
    return WriteJsonFile(fileName, root);
}

// The old playlist is cleared first, so a missing or unreadable file leaves it empty. Elements
// that are not objects are skipped.
void TPlay_Frame::LoadPlaylist(const std::string& fileName) {
    ClearPlaylist();
    JsonFileResult r = ReadJsonFile(fileName);
    if (r.status != JsonLoad::Ok) return;
    const Json* list = r.value.is_object() ? JsonFind(r.value, "playlist") : nullptr;
    if (!list || !list->is_array()) {
        // Keep what the user had: the next save would write over it.
        SetAsideFile(fileName);
        return;
    }
    for (const Json& el : *list) {
        if (!el.is_object()) continue; // not a track: it adds no row
        TVKAudioTrack t;
        ReadAudioTrack(el, t);
        AddTrackFull(t);
    }
}

} // namespace zrv
