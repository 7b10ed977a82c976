// The updater: checks for a newer version, downloads and prepares it, starts the updater program.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/version.h"
#include "update/archive.h"
#include "update/downloader.h"
#include "update/update_checker.h"

namespace zrv {

enum TZrvUpdCheckStatus { ucsNotChecked, ucsChecking, ucsNeedUpdate, ucsNoNeedUpdate, ucsError };
enum TZrvUpdDownloadStatus { udsNotStated, udsDownloading, udsFinishing, udsDone, udsError };

class TZrvUpdater;
using TUpdaterEvent = std::function<void(TZrvUpdater* sender)>;

// The two statuses move as follows (check status first):
//   ucsNotChecked/any        creation
//   ucsChecking/any          Check
//   ucsNeedUpdate/udsNotStated   the check offers a newer version
//   ucsNeedUpdate/udsDownloading Download
//   ucsNeedUpdate/udsFinishing   archive in, extraction under way
//   ucsNeedUpdate/udsDone        updater program, archive and updater.jso ready
//   ucsNeedUpdate/udsError       the download, the extraction or the start of
//                                the updater program failed; Download again
//   ucsNoNeedUpdate/unchanged    nothing newer
//   ucsError/unchanged           the check failed; Check again
class TZrvUpdater {
public:
    // `updaterDir` is the folder the update is prepared in; `archives` makes
    // the reader for the downloaded archive.
    TZrvUpdater(const TZrvVersion& currentVers, const std::string& updaterDir,
                const std::string& checkUrl, TZrvArchiveFactory archives);
    ~TZrvUpdater();
    TZrvUpdater(const TZrvUpdater&) = delete;
    TZrvUpdater& operator=(const TZrvUpdater&) = delete;

    void Check();
    // Downloads the offered version; only after a check offered one, and
    // while no download runs or has succeeded.
    void Download();
    // Starts the prepared updater program (only in udsDone). False when it
    // could not be started: the status turns to udsError, so the bar shows
    // the failure and the program must not close.
    bool StartUpdater();

    // The offered version (0.0.0 before a successful check).
    const TZrvVersion& offeredVersion() const { return checker->info.version; }

    std::string checkUrl;
    std::string updaterDir; // ends with "/"
    TZrvVersion currentVers;
    std::unique_ptr<TZrvUpdateChecker> checker;
    std::unique_ptr<TZrvDownloader> downloader;
    TZrvUpdCheckStatus checkStatus = ucsNotChecked;
    TZrvUpdDownloadStatus downloadStatus = udsNotStated;
    bool updatePrepared = false; // true once udsDone was reached
    // The Ed25519 public key (64 hex digits) every archive must be signed
    // with; the program's built-in key unless a test sets its own.
    std::string publicKey;

    TUpdaterEvent onCheckDone;
    TUpdaterEvent onDownloadDone;
    TUpdaterEvent onDownloadProgress;

private:
    TZrvArchiveFactory archives_;

    void CheckDone();
    void CheckError();
    void DownloadDone();
    void DownloadError();
    bool Prepare();
    void Raise(const TUpdaterEvent& ev);
};

// The public key built into the program (64 hex digits).
std::string BuiltInUpdateKey();

// An update archive may come only over https, or from the very scheme, host
// and port the check asked (a build whose site is a local test server).
bool UpdateUrlAllowed(const std::string& updateUrl, const std::string& checkUrl);

// The folder of the running executable, ending with "/".
std::string ProgramFolder();

} // namespace zrv
