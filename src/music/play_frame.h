// The player: playlist entries and row order, play modes, seeking, volume, title and spectrum
// state. Toolkit-free; the view (play_frame_view.h) shows it and forwards the user's actions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/timer.h"
#include "music/audio_library.h"
#include "music/audio_track.h"
#include "music/spectrum.h"

namespace zrv {

class TZrvSkinManager;

struct TPlayListItem {
    int32_t index = 0; // unique for the life of the player
    TVKAudioTrack track;
    // The entry's list row: its caption and whether it is selected.
    std::string caption;
    bool selected = false;
};
using PPlayListItem = TPlayListItem*;

// Rounds to whole seconds (halves to even) and writes m:ss, mm:ss or h:mm:ss.
std::string FormatPlayTime(double seconds);

// Where the two copies of a scrolling title stand: normalises `offset` and
// returns the second copy's x; w is the text width, W the box width.
int TitleSecondX(int w, int W, int& offset);

enum TPlayMode { pmRepeatAll = 0, pmRepeatOne = 1, pmShuffle = 2, pmPlayAndStop = 3 };

// The mode hints as markup tooltips; index = mode. The start hint is written
// slightly differently from the hint of mode 0 entered later.
extern const char* const kPlayModeHints[4];
extern const char* const kStartPlayModeHint;
extern const char* const kNotFoundSuffix;

class TPlay_Frame {
public:
    explicit TPlay_Frame(TAudioLibrary& audio);
    ~TPlay_Frame();
    TPlay_Frame(const TPlay_Frame&) = delete;
    TPlay_Frame& operator=(const TPlay_Frame&) = delete;

    // --- operations of other components ---
    void AddTrack(const std::string& url, const std::string& artist, const std::string& title);
    void AddTrackFull(const TVKAudioTrack& track);
    void PlayTrack(const std::string& url, const std::string& artist, const std::string& title);
    void UpdateTrack(int trackN, const TVKAudioTrack& audio);
    void ClearPlaylist();
    bool SavePlaylist(const std::string& fileName) const;
    void LoadPlaylist(const std::string& fileName);
    // The title box's colours from the skin ("Player.Background", "Player.Title"); the built-in
    // ones without a skin manager.
    void ReloadSkin();
    const TZrvSkinManager* skinman = nullptr; // not owned

    // --- user commands ---
    void PlayPauseClick();
    void StopClick() { StopTrack(); }
    void ForwardClick() { NextTrack(); }
    void RewindClick() { PrevTrack(); }
    void RepeatMouseDown(bool leftButton);
    void SetPlayMode(int mode); // as the mode button would leave it
    void MuteClick();
    void SetVolumePosition(int pos);    // the volume bar moved (0..100)
    void SetSeekPosition(uint32_t pos); // the seek bar moved, by the user or the timer
    void SeekTo(uint32_t pos);          // a seek asked for from outside, however short
    void PlayRow(int row);              // double-click / "Проиграть"
    void DeleteFocused();               // the Delete key
    // Moves the selected rows before `dropRow` (-1 or past the end: to the end).
    void MoveSelectedRows(int dropRow);
    void TitleMouseDown(int x);
    void TitleMouseMove(int x);
    void TitleMouseUp();

    // Context menu: items act on the focused row.
    bool PopupAllowed() const { return !Rows.empty(); }
    void MenuPlay();
    void MenuDownload();
    void MenuCopyLink();
    void MenuRemove() { DeleteFocused(); }
    void MenuClear() { ClearPlaylist(); }

    // --- ticks (the view's timers call these; tests call them directly) ---
    void TrackTimerTick();
    void SpectrumTick();
    void TitleTick();
    void AdvanceTitle(int pixels);
    void StartSpectrumTimer();

    // --- play logic ---
    bool InitBass();
    void PlayURL(const std::string& url, const std::string& caption);
    void StopTrack();
    void TogglePause();
    void PlayItem(int row);
    void TrackEnded();
    void TrackFailed();
    void NextTrack();
    void PrevTrack();

    // --- rows (the list view's order) and selection ---
    int RowCount() const { return int(Rows.size()); }
    PPlayListItem RowItem(int row) const { return Rows[size_t(row)]; }
    int RowOf(PPlayListItem item) const; // -1 when it has no row
    std::string RowCaption(int row) const { return Rows[size_t(row)]->caption; }
    PPlayListItem FocusedItem = nullptr; // the list's focused row
    void SelectOnly(int row);            // -1 clears the selection
    int SelectedRow() const;             // first selected row or -1

    // --- state ---
    std::vector<std::unique_ptr<TPlayListItem>> TrackList; // adding order, owns entries
    std::vector<PPlayListItem> Rows;                       // view order
    bool BASS_Create = false;
    int32_t LastIndex = 0;
    bool TrackPause = false;
    TAudioHandle Track = 0;
    PPlayListItem TrackItem = nullptr;
    uint8_t BeforeMute_Volume = 100;
    std::string TitleText;
    int TitleOffset = 0;
    int TitleDragX = 0;
    bool FMDown = false;
    uint32_t TitleColor = 0xFFFFFF;      // 0xRRGGBB, as the view paints it
    uint32_t TitleBackground = 0x6180BA; // 0xRRGGBB

    int PlayPauseImage = 0; // 0 play, 1 pause
    int MuteImage = 0;      // 0 sound, 1 muted
    int Volume = 100;
    int PlayMode = pmRepeatAll;
    std::string RepeatHint;
    uint32_t PosMax = 0;
    uint32_t Position = 0;
    std::string TimeText = "0:00 / 0:00";
    std::unique_ptr<TSpectrum> Spectrum;
    int SpectrumWidth = 65, SpectrumHeight = 23;

    TZrvTimer TrackTimer{500, false};
    TZrvTimer TimerSpectre{33, false};
    TZrvTimer TitleTimer{30, true};
    int titleCarryMs_ = 0;                // spectrum time not yet turned into title pixels
    std::vector<uint32_t> shownSpectrum_; // the picture onSpectrum last announced

    TVKMusicEvent onDownload;
    TVKNewTrackEvent onSearchMusicInfo;
    TBadUrlEvent onBadURL;
    // Raised after anything the view shows has changed.
    std::function<void(TPlay_Frame*)> onChange;
    // A spectrum frame unlike the last one is in VisBuff (still bars raise nothing).
    std::function<void(TPlay_Frame*)> onSpectrum;
    std::function<void(TPlay_Frame*)> onTitle; // the title moved
    // The tracks SavePlaylist writes have changed (added, removed, replaced).
    std::function<void(TPlay_Frame*)> onPlaylistChange;
    // Raised with onChange, for the desktop's media controls.
    std::function<void(TPlay_Frame*)> onPlayState;
    // The stream was moved to another position (not by playing on).
    std::function<void(TPlay_Frame*)> onSeeked;
    // The track that plays or played last (for the media controls).
    TVKAudioTrack NowPlaying;
    std::function<void(const std::string&)> SetClipboardText;
    // Picks r in 0 .. n-1; replaceable so tests can steer shuffle.
    std::function<int(int n)> Random;

    TAudioLibrary& Audio() { return audio_; }

private:
    TAudioLibrary& audio_;
    std::mt19937 rng_{std::random_device{}()};
    int skips_ = 0;    // not-found rows skipped in a row
    int failures_ = 0; // streams broken in a row since a track last ended or the user chose one
    void Changed();
    void ListChanged();
    void ShowTime(uint32_t pos);
    void Replay();
    int ShuffleRow(int cur);
    bool AllNotFound() const;
    void RemoveItem(PPlayListItem item);
    PPlayListItem FindIndex(int trackN) const;
};

} // namespace zrv
