// The download list: turns download requests into elements, runs the queue
// (three at a time, top first) and sums speed and progress.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/desktop.h"
#include "core/store_saver.h"
#include "core/timer.h"
#include "downloads/download_album.h"
#include "downloads/download_element.h"
#include "downloads/download_notifier.h"

namespace zrv {

class TDownload_Frame;

// One element as the totals see it.
struct TDownloadPanelSample {
    TDownloadElementState state;
    bool finished; // action button hidden
    double speed;  // kilobits per second
    int progress;  // 0..100
};

// The status bar's speed text and the taskbar progress over all elements.
struct TDownloadTotals {
    std::string speedText;
    TTaskbarState taskbarState = TTaskbarState::None;
    int taskbarValue = 0;
};
TDownloadTotals SumDownloadPanels(const std::vector<TDownloadPanelSample>& samples);
using TDownloadFrameEvent = std::function<void(TDownload_Frame*)>;
using TDownloadFrameElementEvent = std::function<void(TDownload_Frame*, TDownload_Element*)>;

class TDownload_Frame {
public:
    TDownload_Frame();
    ~TDownload_Frame();
    TDownload_Frame(const TDownload_Frame&) = delete;
    TDownload_Frame& operator=(const TDownload_Frame&) = delete;

    std::string DownloadDir;
    int lastElement = 0;
    // The product site the tags name (the owner sets it from its endpoints).
    std::string SiteURL = "http://zorvi.ru";

    TDownload_Element* AddFile(const std::string& url);
    TDownload_Element* AddSavePage(const std::string& url);
    TDownload_Element* AddVKMusic(const std::string& url, const std::string& artist,
                                  const std::string& title);
    TDownload_Element* AddVKVideo(const std::string& url, const std::string& title);
    // Sets every track's Mp3Path to where its file goes (relative to DownloadDir).
    void AddAlbum(TDownloadAlbum& album);
    // `tagger` (for MP3 tracks) is in place before the list may start the element.
    TDownload_Element* AddDownload(const std::string& url, const std::string& name,
                                   const std::string& subfolder, TZrvDowndloadType kind,
                                   std::unique_ptr<TDownloadTagger> tagger = nullptr);

    void configDownloadDir();
    // The list kept in the user folder ("downloads.jso"): written whole and
    // atomically whenever the list changes, read back at creation.
    std::string StoreFile;
    bool SaveDownloadList();
    void LoadDownloadList();
    void CheckDownloads();
    void DownloadReady(TDownload_Element* element);
    void PanelsOrderTimerTick();

    // The controls.
    bool autoStart() const { return autoStart_; } // "Запустить автозагрузку" is down
    void sSpeedButton4Click();                    // start automatic downloading
    void sSpeedButton38Click();                   // stop all, automatic downloading off
    bool hideReady() const { return hideReady_; }
    void sCBHideReadyClick(bool checked);
    const std::string& statusSpeedText() const { return statusSpeed_; }

    // The elements in on-screen order, top first.
    const std::vector<std::unique_ptr<TDownload_Element>>& elements() const { return elements_; }
    // Moves an element to another place in the column (a drag on the screen).
    void MoveElement(TDownload_Element* element, size_t index);

    // For the view.
    TDownloadFrameElementEvent onElementAdded;
    TDownloadFrameElementEvent onElementRemoved; // just before it is destroyed
    TDownloadFrameEvent onOrderChange;
    TDownloadFrameEvent onStatusChange;

    TZrvTimer& PanelsOrderTimer() { return panelsOrderTimer_; }

    TDownloadNotifier& Notifier() { return notifier_; }

private:
    TDownloadNotifier notifier_; // outlives the elements
    std::vector<std::unique_ptr<TDownload_Element>> elements_;
    bool autoStart_ = true;
    bool hideReady_ = false;
    std::string statusSpeed_ = "0,00 КБайт/сек";
    TZrvTimer panelsOrderTimer_{350, true};
    TTaskbarState taskbarState_ = TTaskbarState::None;
    int taskbarValue_ = 0;

    // Writes downloads.jso a moment after the rows change (added, finished,
    // paused, removed), like the other stores.
    TZrvStoreSaver saver_{[this] { return SaveDownloadList(); }};

    void RemoveElement(TDownload_Element* element);
    TDownload_Element* Attach(std::unique_ptr<TDownload_Element> owned);
    // Saves once the current event is over, so a burst of changes writes once.
    void ListChanged();
    void SetTaskbarProgress(TTaskbarState s, int v);
};

} // namespace zrv
