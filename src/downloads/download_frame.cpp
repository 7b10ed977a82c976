// The download list and its queue.
#include "downloads/download_frame.h"

#include <algorithm>
#include <cmath>

#include "core/json_file.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/timer.h"
#include "core/user_dir.h"
#include "downloads/download_names.h"

namespace zrv {

namespace {
// Upper bound on elements that CheckDownloads lets run at once; it fills free slots from queued
// elements in column order until this many are downloading.
constexpr int kMaxRunning = 3;
}

// Element names come from lastElement, so it is reset before LoadDownloadList names the restored
// rows DWLFrame0, DWLFrame1 and so on.
TDownload_Frame::TDownload_Frame() {
    lastElement = 0;
    configDownloadDir();
    panelsOrderTimer_.onTimer = [this](TZrvTimer*) { PanelsOrderTimerTick(); };
    // StoreFile must be set before LoadDownloadList reads it and before any change lets the saver
    // write it.
    StoreFile = GetUserDir() + "/downloads.jso";
    LoadDownloadList();
}

TDownload_Frame::~TDownload_Frame() {
    // Stopped first so a tick cannot run CheckDownloads and restart elements that are about to be
    // suspended.
    panelsOrderTimer_.setEnabled(false);
    // Running transfers pause to their state files, and the list says where
    // they are, so the next run carries on.
    for (auto& e : elements_)
        e->suspend();
    // Saved after the suspends so each record carries the paused state and not a running one.
    SaveDownloadList();
    // Elements go without their events: nothing is scheduled while the list goes.
    for (auto& e : elements_) {
        e->onDownloadReady = nullptr;
        e->onDownloadStop = nullptr;
        e->onDownloadPause = nullptr;
    }
    // Elements are destroyed here, while notifier_ (declared before elements_) still exists.
    elements_.clear();
}

void TDownload_Frame::configDownloadDir() {
    // An empty setting falls back to the system downloads folder.
    DownloadDir = GetSettings().getString("DownloadDir");
    if (DownloadDir.empty()) DownloadDir = GetDownloadsDir();
    // Trailing slashes go because paths are later built as DownloadDir + "/" + name and cut back
    // with DownloadDir.size() + 1; "/data/dl//" becomes "/data/dl", while a lone "/" is kept.
    while (DownloadDir.size() > 1 && DownloadDir.back() == '/')
        DownloadDir.pop_back();
    MakeDirs(DownloadDir);
}

TDownload_Element* TDownload_Frame::AddFile(const std::string& url) {
    return AddDownload(url, FileNameFromURL(url), "", dtUrl);
}

TDownload_Element* TDownload_Frame::AddSavePage(const std::string& url) {
    return AddDownload(url, FileNameFromURL(url) + ".html", "", dtUrl);
}

TDownload_Element* TDownload_Frame::AddVKMusic(const std::string& url, const std::string& artist,
                                               const std::string& title) {
    // With no artist the name is only the title, e.g. "Song.mp3" instead of "Band - Song.mp3";
    // AddDownload cleans it further.
    std::string name = artist.empty() ? title + ".mp3" : artist + " - " + title + ".mp3";
    auto t = std::make_unique<TDownloadTagger>();
    t->AlbumLess = true;
    t->Artist = artist;
    t->Title = title;
    t->SiteURL = SiteURL;
    return AddDownload(url, name, "", dtVKMusic, std::move(t));
}

TDownload_Element* TDownload_Frame::AddVKVideo(const std::string& url, const std::string& title) {
    std::string t = title;
    // Whitespace is trimmed from both ends; the extension is taken from the URL's last path part,
    // without its query.
    t.erase(0, t.find_first_not_of(" \t\r\n"));
    t.erase(t.find_last_not_of(" \t\r\n") + 1);
    return AddDownload(url, t + FileExtension(FileNameFromURL(url)), "", dtVKVideo);
}

void TDownload_Frame::AddAlbum(TDownloadAlbum& album) {
    std::string folder;
    if (!album.AlbumArtist.empty()) folder += album.AlbumArtist + " - ";
    // A Year of 0 leaves the year out, so the folder is "Artist - Album" rather than "Artist - 0 -
    // Album".
    if (album.Year != 0) folder += std::to_string(album.Year) + " - ";
    folder += album.Album;
    // The name comes from a web page: it must stay one folder inside ours.
    folder = SafePathComponent(folder);
    std::vector<const TDownload_Element*> files;
    // The cover goes into the same subfolder as the tracks.
    files.push_back(AddDownload(album.CoverUrl,
                                "Cover" + FileExtension(FileNameFromURL(album.CoverUrl)), folder,
                                dtVKMusicAlbum));
    int n = 1;
    for (auto& track : album.Tracks) {
        // Tracks are numbered from 1 in the album's order, so the third track gives "3 -
        // Title.mp3"; TrackNum in the tag uses the same n.
        std::string name = std::to_string(n) + " - " + track.Tiltle + ".mp3";
        auto t = std::make_unique<TDownloadTagger>();
        t->AlbumLess = false;
        t->Artist = track.Artist;
        t->AlbumArtist = album.AlbumArtist;
        t->Album = album.Album;
        t->Title = track.Tiltle;
        t->Year = album.Year;
        t->TrackNum = n;
        t->SiteURL = SiteURL;
        TDownload_Element* e =
            AddDownload(track.Mp3Url, name, folder, dtVKMusicAlbum, std::move(t));
        // Where the file really goes, after cleaning and making it unique.
        track.Mp3Path = e->filepath.substr(DownloadDir.size() + 1);
        files.push_back(e);
        ++n;
    }
    notifier_.AddAlbum(folder, DownloadDir + "/" + folder, files);
}

// Takes ownership and wires the element's events to the list. The returned pointer stays valid
// while the element stays in elements_, including across MoveElement, which moves only the
// unique_ptr.
TDownload_Element* TDownload_Frame::Attach(std::unique_ptr<TDownload_Element> owned) {
    TDownload_Element* e = owned.get();
    // A finished element saves the list and goes through DownloadReady, which notifies, refills
    // the queue and may hide it.
    e->onDownloadReady = [this](TDownload_Element* el) {
        ListChanged();
        DownloadReady(el);
    };
    // A stop or pause frees a slot, so the queue is checked again.
    e->onDownloadStop = [this](TDownload_Element*) {
        ListChanged();
        CheckDownloads();
    };
    e->onDownloadPause = [this](TDownload_Element*) {
        ListChanged();
        CheckDownloads();
    };
    // The element asks to be removed; RemoveElement erases and destroys it.
    e->onRemove = [this](TDownload_Element* el) { RemoveElement(el); };
    elements_.push_back(std::move(owned));
    return e;
}

TDownload_Element* TDownload_Frame::AddDownload(const std::string& url, const std::string& name,
                                                const std::string& subfolder,
                                                TZrvDowndloadType kind,
                                                std::unique_ptr<TDownloadTagger> tagger) {
    TDownload_Element* e =
        Attach(std::make_unique<TDownload_Element>("DWLFrame" + std::to_string(lastElement)));
    e->downloadType = kind;
    std::string dir = DownloadDir;
    // The subfolder is made safe here as well as in AddAlbum, so any caller's subfolder stays one
    // level inside DownloadDir.
    if (!subfolder.empty()) dir = DownloadSubfolder(DownloadDir, SafePathComponent(subfolder));
    e->setDownload(url, dir, CleanFileName(name));
    // Before the element can start: its tag goes in front of the audio as the
    // first bytes arrive, so finishing rewrites nothing.
    e->tagger = std::move(tagger);
    // The view gets its row before CheckDownloads may start the element.
    if (onElementAdded) onElementAdded(this, e);
    ++lastElement;
    ListChanged();
    CheckDownloads();
    return e;
}

void TDownload_Frame::CheckDownloads() {
    // With automatic downloading off, queued elements wait; nothing is started.
    if (!autoStart_) return;
    try {
        int running = 0;
        std::vector<TDownload_Element*> queued;
        // The column's order is the queue's order.
        for (auto& e : elements_) {
            // Finished elements neither take a slot nor get started, whatever state they report.
            if (e->finished()) continue;
            if (e->state() == desDownloading) ++running;
            if (e->state() == desQueued) queued.push_back(e.get());
        }
        // Starts as many queued elements as free slots allow: with 1 downloading and 4 queued, the
        // first 2 queued start. The slot count is not recounted, so a start that fails still uses
        // a slot on this pass; a later call fills it.
        for (size_t i = 0; running + static_cast<int>(i) < kMaxRunning && i < queued.size(); ++i) {
            queued[i]->start();
            // A start that fails at once reports no readiness.
            if (queued[i]->state() == desFailed) notifier_.Finished(queued[i]);
        }
    } catch (...) {
        LogInfo(ELogDomain::Downloads,
                "starting queued downloads failed: " + std::string(CurrentExceptionText()));
        GetDesktop().MessageBox("TDownload_Frame.CheckDownloads Error");
    }
}

void TDownload_Frame::DownloadReady(TDownload_Element* element) {
    notifier_.Finished(element);
    CheckDownloads();
    // Only the newly finished element is hidden; sCBHideReadyClick handles the ones already
    // finished.
    if (hideReady_) element->setHidden(true);
}

TDownloadTotals SumDownloadPanels(const std::vector<TDownloadPanelSample>& samples) {
    // Speeds are rounded to whole kilobits per element and then summed. Kilobits divided by 8 give
    // the shown kilobytes: 800 and 1600 give " 300,00 КБайт/сек".
    int64_t speed = 0;
    int progressSum = 0, stoppedSum = 0;
    int downloading = 0, queued = 0, stopped = 0, finished = 0;
    for (const auto& e : samples) {
        // Each finished element counts as 100. Other states fall in none of these branches and
        // count toward neither the sums nor the divisor.
        if (e.finished) {
            progressSum += 100;
            ++finished;
        } else if (e.state == desDownloading) {
            speed += std::llround(e.speed);
            progressSum += e.progress;
            ++downloading;
        } else if (e.state == desQueued) {
            progressSum += e.progress;
            ++queued;
        } else if (e.state == desStopped) {
            stoppedSum += e.progress;
            ++stopped;
        }
    }
    TDownloadTotals t;
    t.speedText = FormatFixed(static_cast<double>(speed) / 8, 7, 2) + " КБайт/сек";
    if (downloading + queued > 0) {
        t.taskbarState = downloading > 0 ? TTaskbarState::Normal : TTaskbarState::Paused;
        // The average over every counted element: one downloading at 40, one queued at 10, one
        // stopped at 30 and one finished give (150 + 30) / 4 = 45, Normal.
        t.taskbarValue = (progressSum + stoppedSum) / (downloading + queued + stopped + finished);
    } else if (stoppedSum > 0) {
        t.taskbarValue = (progressSum + stoppedSum) / (stopped + finished);
        t.taskbarState = TTaskbarState::Error;
    }
    return t;
}

void TDownload_Frame::PanelsOrderTimerTick() {
    // Each tick also refills the queue, so slots left free by a failed start are filled here.
    CheckDownloads();
    try {
        std::vector<TDownloadPanelSample> samples;
        for (auto& e : elements_)
            samples.push_back(
                {e->state(), e->finished(), e->MPHttp().currentSpeed(), e->progress()});
        TDownloadTotals t = SumDownloadPanels(samples);
        // The status event fires only when the text actually changes.
        if (t.speedText != statusSpeed_) {
            statusSpeed_ = t.speedText;
            if (onStatusChange) onStatusChange(this);
        }
        SetTaskbarProgress(t.taskbarState, t.taskbarValue);
    } catch (...) {
        // The totals are only a display; the next tick tries again.
        LogInfo(ELogDomain::Downloads,
                "download totals not updated: " + std::string(CurrentExceptionText()));
    }
}

void TDownload_Frame::SetTaskbarProgress(TTaskbarState s, int v) {
    // The launcher is told only of changes.
    if (s == taskbarState_ && v == taskbarValue_) return;
    taskbarState_ = s;
    taskbarValue_ = v;
    GetDesktop().SetTaskbarProgress(s, v);
}

void TDownload_Frame::sSpeedButton4Click() {
    // Turning automatic downloading back on fills the free slots at once.
    autoStart_ = true;
    CheckDownloads();
}

void TDownload_Frame::sSpeedButton38Click() {
    // Cleared before the pauses, so the CheckDownloads a pause event runs starts no queued element
    // in their place.
    autoStart_ = false;
    for (auto& e : elements_)
        if (e->state() == desDownloading) e->pause();
}

void TDownload_Frame::sCBHideReadyClick(bool checked) {
    hideReady_ = checked;
    // Unfinished elements are left as they are; DownloadReady applies the flag to later ones.
    for (auto& e : elements_)
        if (e->finished()) e->setHidden(checked);
}

void TDownload_Frame::MoveElement(TDownload_Element* element, size_t index) {
    auto it = std::find_if(elements_.begin(), elements_.end(),
                           [element](const auto& p) { return p.get() == element; });
    if (it == elements_.end()) return;
    auto owned = std::move(*it);
    elements_.erase(it);
    // The index counts positions in the list without the moved element: with 3 elements, moving
    // the first to 5 clamps to 2 and puts it last.
    index = std::min(index, elements_.size());
    elements_.insert(elements_.begin() + static_cast<std::ptrdiff_t>(index), std::move(owned));
    // Order is queue order, so the new order is saved; no elements are started here.
    ListChanged();
    if (onOrderChange) onOrderChange(this);
}

void TDownload_Frame::RemoveElement(TDownload_Element* element) {
    auto it = std::find_if(elements_.begin(), elements_.end(),
                           [element](const auto& p) { return p.get() == element; });
    // An unknown or already removed element is ignored, so a repeated remove is harmless.
    if (it == elements_.end()) return;
    // The view drops its row while the element is still alive; erase then destroys it.
    if (onElementRemoved) onElementRemoved(this, element);
    notifier_.Removed(element);
    elements_.erase(it);
    ListChanged();
}

void TDownload_Frame::ListChanged() {
    saver_.markChanged();
}

namespace {

Json TaggerToJson(const TDownloadTagger& t) {
    return {{"albumLess", t.AlbumLess}, {"artist", t.Artist}, {"albumArtist", t.AlbumArtist},
            {"album", t.Album},         {"title", t.Title},   {"track", t.TrackNum},
            {"year", t.Year},           {"site", t.SiteURL}};
}

std::unique_ptr<TDownloadTagger> TaggerFromJson(const Json& j) {
    auto t = std::make_unique<TDownloadTagger>();
    // Missing keys get defaults; site falls back to a fresh tagger's own value. A value of the
    // wrong type throws, and LoadDownloadList's catch leaves that row out.
    t->AlbumLess = j.value("albumLess", true);
    t->Artist = j.value("artist", "");
    t->AlbumArtist = j.value("albumArtist", "");
    t->Album = j.value("album", "");
    t->Title = j.value("title", "");
    t->TrackNum = j.value("track", 0);
    t->Year = j.value("year", 0);
    t->SiteURL = j.value("site", t->SiteURL);
    return t;
}

} // namespace

bool TDownload_Frame::SaveDownloadList() {
    Json rows = Json::array();
    for (auto& e : elements_) {
        TDownloadRecord r = e->record();
        Json row = {{"url", r.url},       {"path", r.filepath}, {"kind", r.kind},
                    {"state", r.state},   {"head", r.head},     {"progress", r.progress},
                    {"size", r.sizeText}, {"time", r.timeText}};
        if (r.tagger) row["tag"] = TaggerToJson(*r.tagger);
        rows.push_back(row);
    }
    // Creates the folder holding StoreFile first; the write's result is returned to the saver.
    MakeDirs(StoreFile.substr(0, StoreFile.rfind('/')));
    return WriteJsonFile(StoreFile, Json{{"downloads", rows}});
}

void TDownload_Frame::LoadDownloadList() {
    JsonFileResult f = ReadJsonFile(StoreFile);
    // A missing file is normal for a first run and is not logged.
    if (f.status == JsonLoad::Missing) return;
    if (f.status != JsonLoad::Ok || !f.value.is_object()) {
        LogInfo(ELogDomain::Downloads,
                "the download list " + StoreFile + " is unreadable: not restored");
        return;
    }
    const Json& rows = f.value.value("downloads", Json::array());
    // A "downloads" value that is not an array restores nothing.
    if (!rows.is_array()) return;
    for (const Json& row : rows) {
        try {
            TDownloadRecord r;
            r.url = row.value("url", "");
            r.filepath = row.value("path", "");
            // Only absolute paths of files: the list is ours, but a broken one
            // must not point the rows at a folder.
            if (r.filepath.empty() || r.filepath[0] != '/') continue;
            // Out-of-range numbers are clamped rather than rejected: kind to 0..3, state to 0..4
            // (default 1), head to at least 0 and progress to 0..100.
            r.kind = static_cast<TZrvDowndloadType>(std::clamp(row.value("kind", 0), 0, 3));
            r.state = static_cast<TDownloadElementState>(std::clamp(row.value("state", 1), 0, 4));
            r.head = std::max<int64_t>(0, row.value("head", int64_t{0}));
            r.progress = std::clamp(row.value("progress", 0), 0, 100);
            r.sizeText = row.value("size", "");
            r.timeText = row.value("time", "");
            if (row.contains("tag") && row["tag"].is_object())
                r.tagger = TaggerFromJson(row["tag"]);
            // Attach, not AddDownload: restoring fires no onElementAdded and marks no change. The
            // view's constructor picks these rows up from elements().
            TDownload_Element* e = Attach(
                std::make_unique<TDownload_Element>("DWLFrame" + std::to_string(lastElement)));
            e->restore(std::move(r));
            // The counter advances only for rows that were attached, so skipped rows leave no gaps
            // in the names.
            ++lastElement;
        } catch (const std::exception& e) {
            // A row of the wrong shape is left out; the others come back.
            LogInfo(ELogDomain::Downloads,
                    "a row of the download list is left out: " + std::string(e.what()));
        }
    }
    // Restored queued elements start, up to the running limit.
    CheckDownloads();
}

} // namespace zrv
