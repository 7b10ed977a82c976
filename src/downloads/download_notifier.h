// Desktop notifications of finished downloads, grouped: one for an album once all its files are
// done, one for downloads that finish together, one for a download on its own.
#pragma once

#include <string>
#include <vector>

#include "core/timer.h"

namespace zrv {

class TDownload_Element;

// The one place that tells the desktop a download has ended: the list reports each element that
// completes or fails, and the notices go out grouped.
class TDownloadNotifier {
public:
    // How long after a download finishes others may still join its notification.
    static constexpr int kTogetherMs = 1500;

    TDownloadNotifier();
    ~TDownloadNotifier();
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
    std::vector<TAlbum> albums_;
    std::vector<TDone> together_list_;
    std::vector<const TDownload_Element*> reported_;
    TZrvTimer together_{kTogetherMs, false};

    // Takes the element out of its album; true when it belonged to one.
    bool CountInAlbum(const TDownload_Element* element, bool counted, bool ok);
    void FlushTogether();
};

} // namespace zrv
