// One download of the list: its transfer, its state and what its row shows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/timer.h"
#include "downloads/download_tagger.h"
#include "downloads/hls_download.h"
#include "downloads/multipart_http.h"

namespace zrv {

enum TZrvDowndloadType { dtUrl, dtVKMusic, dtVKVideo, dtVKMusicAlbum };

// The states of a download and what moves it between them. The action button
// moves Downloading -> Stopped -> Queued -> Downloading; the row's menu (start,
// queue, stop) goes to either active state directly.
//
//   state        what the row shows                   leaves by
//   Queued       action "В очереди", progress bar,    start (the list, when one of its three
//                speed and time texts, speed zero     slots is free, or the user) -> Downloading;
//                                                     stop -> Stopped
//   Downloading  action "Идет загрузка", progress,    stop -> Stopped; pause ("pause all", the
//                speed, time left                     menu) -> Queued: both keep a state file
//                                                     once the length is known; every byte in and
//                                                     tagged -> Completed; a start that cannot
//                                                     open the file, a 4xx, a part out of tries,
//                                                     the file refusing bytes, an HLS refusal ->
//                                                     Failed
//   Stopped      action "Остановлен", progress kept;  pause -> Queued (the list starts it when a
//                the list does not start it           slot is free); start -> Downloading
//   Completed    picture that opens the file, texts   nothing: final
//                moved right, total size, "Прошло: …"
//   Failed       error picture, texts moved right,    nothing: final; its partial file is gone
//                "Ошибка: <why>" (or the sizes, the
//                reason then in the time text)
//
// Cancel takes the row out of the list from any state; an unfinished or failed
// row deletes its own files, a completed one leaves the file to the user.
// Start, stop and pause do nothing in a final state, so a click on its way
// while the download ended cannot start it over the finished file.
// The first three are the action button's image numbers, which the list reads.
enum TDownloadElementState {
    desDownloading = 0,
    desQueued = 1,
    desStopped = 2,
    desCompleted = 3,
    desFailed = 4
};

// What the list keeps of a row between runs.
struct TDownloadRecord {
    std::string url, filepath;
    TZrvDowndloadType kind = dtUrl;
    TDownloadElementState state = desQueued; // a running row is kept as Queued
    int64_t head = 0;                        // bytes before the downloaded ones (the tag)
    int progress = 0;
    std::string sizeText, timeText;
    std::unique_ptr<TDownloadTagger> tagger; // the tags still to write
};

class TDownload_Element;
using TDownloadElementEvent = std::function<void(TDownload_Element*)>;

// What the row shows; the view draws it and is told when it changes.
struct TDownloadElementDisplay {
    std::string fileNameCaption; // "&" doubled
    std::string sizeText = "0,00 МБ / 0,00 МБ";
    std::string speedText = "0,00 КБайт/сек";
    std::string timeText = "Осталось: --:--:--";
    std::string actionHint;
    int progress = 0;
    bool hidden = false; // hidden by the list's "hide finished"
};

class TDownload_Element {
public:
    explicit TDownload_Element(std::string name = "");
    ~TDownload_Element();
    TDownload_Element(const TDownload_Element&) = delete;
    TDownload_Element& operator=(const TDownload_Element&) = delete;

    const std::string& name() const { return name_; }
    std::string url;
    std::string filepath;
    TZrvDowndloadType downloadType = dtUrl;
    std::unique_ptr<TDownloadTagger> tagger;
    TDownloadElementEvent onDownloadReady;
    TDownloadElementEvent onDownloadStop;
    TDownloadElementEvent onDownloadPause;
    // The element wants to leave the list (cancel); the list destroys it.
    TDownloadElementEvent onRemove;
    // For the view: something shown has changed.
    TDownloadElementEvent onDisplayChange;

    // Hidden holders the list reads.
    std::string LblURL, LblDirectory, TimeLeftLbl;

    void setDownload(const std::string& url, const std::string& downloadDir,
                     const std::string& name);
    void start();
    void stop();
    void pause();
    // The row as the list keeps it, and a row of an earlier run brought back
    // (instead of setDownload): finished rows as they were, unfinished ones
    // Queued or Stopped, resuming from their state files; a row whose file
    // is gone says so.
    TDownloadRecord record() const;
    void restore(TDownloadRecord r);
    // The program closes: a running transfer is paused to its state file,
    // with no event, so the next run resumes it.
    void suspend();

    // User actions.
    void sSB_ActionClick();     // Downloading -> stop, Queued -> start, Stopped -> pause
    void sSpeedButton9Click();  // cancel; the element is destroyed through onRemove
    void sSpeedButton10Click(); // show the file in its folder
    void Image1Click();         // open the finished file

    TDownloadElementState state() const { return state_; }
    // Completed or failed: the row is laid out as finished and stays so.
    bool finished() const { return state_ == desCompleted || state_ == desFailed; }
    const TDownloadElementDisplay& display() const { return display_; }
    void setHidden(bool hidden);
    TMultiPartHttp& MPHttp() { return http_; }
    const TMultiPartHttp& MPHttp() const { return http_; }
    int progress() const { return display_.progress; }
    // Timers: fast display and remaining time.
    TZrvTimer& Timer1() { return timer1_; }
    TZrvTimer& Timer2() { return timer2_; }

    // Expires when the element is destroyed (for work put off to later).
    std::weak_ptr<bool> lifetime() const { return alive_; }

    // Exposed for the tests of the display rules.
    void Timer1Tick();
    void Timer2Tick();

private:
    std::string name_;
    TDownloadElementState state_ = desQueued;
    TDownloadElementDisplay display_;
    TMultiPartHttp http_;
    std::unique_ptr<TDownloadFile> stream_;
    // A track whose address answered with an HLS playlist goes on here.
    std::unique_ptr<THlsDownload> hls_;
    TZrvTimer timer1_, timer2_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The file at `filepath` was created by this element (reserved when it
    // was queued): only then may it be written, emptied or deleted.
    bool ownsFile_ = false;
    // Bytes before the downloaded ones: the tag written ahead of the audio.
    int64_t head_ = 0;
    // Restored from an earlier run: the file holds bytes, the state file says which.
    bool resumable_ = false;

    void SetState(TDownloadElementState s);
    void CloseStream();
    void PauseTransfer();
    void MPHttpShowStats();
    void MPHttpRequestDone(int error, const std::string& reason);
    // `reason` is shown in the row (Russian, empty: the sizes stay); `detail`,
    // when given, is what the log says instead.
    void setFailed(const std::string& reason = "", const std::string& detail = "");
    void DeleteOwnFiles();
    std::string TotalSizeText() const;
    std::string ElapsedText() const;
    void Changed();
    void Fire(const TDownloadElementEvent& e);
    // The HLS path (download_element_hls.cpp).
    bool TakeHlsPath();
    void HlsFailed(const std::string& reason);
    void HlsDone(bool ok, const std::string& reason);
    int64_t Received() const;
    int64_t Length() const;
    double Speed() const;
};

} // namespace zrv
