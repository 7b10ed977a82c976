// Desktop notifications of finished downloads, grouped: one for an album once all its files are
// done, one for downloads that finish together, one for a download on its own.
#pragma once

#include <string>
#include <vector>

#include "core/desktop.h"
#include "core/timer.h"

namespace zrv {

class TDownload_Element;

// Stands in front of the session's desktop services while it lives: everything passes through
// except the notices the download elements raise one by one, which the list's reports replace.
class TDownloadNotifier : public TDesktop {
public:
    // How long after a download finishes others may still join its notification.
    static constexpr int kTogetherMs = 1500;

    TDownloadNotifier();
    ~TDownloadNotifier() override;
    TDownloadNotifier(const TDownloadNotifier&) = delete;
    TDownloadNotifier& operator=(const TDownloadNotifier&) = delete;

    // The files of one album (its cover and tracks), in `folder`, shown as `name`.
    void AddAlbum(const std::string& name, const std::string& folder,
                  const std::vector<const TDownload_Element*>& files);
    // The element has completed or failed; a second report of the same element is ignored.
    void Finished(const TDownload_Element* element);
    // The element left the list (cancelled): an album no longer waits for it.
    void Removed(const TDownload_Element* element);
    TZrvTimer& TogetherTimer() { return together_; }

    bool OpenFile(const std::string& path) override { return inner_->OpenFile(path); }
    bool ShowInFolder(const std::string& path) override { return inner_->ShowInFolder(path); }
    void SetTaskbarProgress(TTaskbarState state, int percent) override {
        inner_->SetTaskbarProgress(state, percent);
    }
    void Notify(const std::string& title, const std::string& body,
                const std::string& fileToOpen) override;
    bool StartProgram(const std::vector<std::string>& argv, const std::string& workDir) override {
        return inner_->StartProgram(argv, workDir);
    }
    void MessageBox(const std::string& text) override { inner_->MessageBox(text); }

private:
    struct TAlbum {
        std::string name, folder;
        std::vector<const TDownload_Element*> waiting;
        int done = 0, failed = 0;
    };
    struct TDone {
        const TDownload_Element* element;
        std::string path;
        bool ok;
    };
    TDesktop* inner_;
    std::vector<TAlbum> albums_;
    std::vector<TDone> together_list_;
    std::vector<const TDownload_Element*> reported_;
    TZrvTimer together_{kTogetherMs, false};
    bool installed_ = false; // put in front of the desktop services by this notifier

    void Send(const std::string& title, const std::string& body, const std::string& file);
    // Takes the element out of its album; true when it belonged to one.
    bool CountInAlbum(const TDownload_Element* element, bool counted, bool ok);
    void FlushTogether();
};

} // namespace zrv
