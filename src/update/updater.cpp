// The updater: checks for a newer version, downloads and prepares it, starts the updater program.
#include "update/updater.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "core/log.h"
#include "core/url_origin.h"
#include "update/arc_extractor.h"
#include "update/pending_update.h"
#include "update/update_key.h"
#include "update/update_signature.h"
#include "update/updater_data.h"

namespace zrv {

namespace {
const char* const kArchiveName = "update.7z";
const char* const kDataName = "updater.jso";
} // namespace

std::string BuiltInUpdateKey() {
    return kZrvUpdatePublicKey;
}

bool UpdateUrlAllowed(const std::string& updateUrl, const std::string& checkUrl) {
    TUrlOrigin upd, site;
    if (!ParseUrlOrigin(updateUrl, upd)) return false;
    if (upd.scheme == "https") return true;
    return upd.scheme == "http" && ParseUrlOrigin(checkUrl, site) && upd == site;
}

std::string ProgramFolder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/') + 1);
}

TZrvUpdater::TZrvUpdater(const TZrvVersion& vers, const std::string& dir, const std::string& url,
                         TZrvArchiveFactory archives)
    : checkUrl(url), updaterDir(dir), currentVers(vers),
      checker(std::make_unique<TZrvUpdateChecker>()),
      downloader(std::make_unique<TZrvDownloader>()), publicKey(BuiltInUpdateKey()),
      archives_(std::move(archives)) {
    if (!updaterDir.empty() && updaterDir.back() != '/') updaterDir += '/';
    checker->onCheckDone = [this](TZrvUpdateChecker*) { CheckDone(); };
    checker->onCheckError = [this](TZrvUpdateChecker*) { CheckError(); };
    downloader->onDownloadProgress = [this](TZrvDownloader*) { Raise(onDownloadProgress); };
    downloader->onDownloadDone = [this](TZrvDownloader*) { DownloadDone(); };
    downloader->onDownloadError = [this](TZrvDownloader*) { DownloadError(); };
}

// A download cut short by closing the program deletes its partial archive.
TZrvUpdater::~TZrvUpdater() {
    downloader.reset();
    checker.reset();
}

void TZrvUpdater::Raise(const TUpdaterEvent& ev) {
    if (!ev) return;
    try {
        ev(this);
    } catch (...) {
        // The owner's failure stays with the owner.
        LogInfo(ELogDomain::Update,
                std::string("Updater handler failed: ") + CurrentExceptionText());
    }
}

void TZrvUpdater::Check() {
    checkStatus = ucsChecking;
    checker->Check(checkUrl);
}

void TZrvUpdater::CheckDone() {
    if (CompareVersion(checker->info.version, currentVers) > 0) {
        checkStatus = ucsNeedUpdate;
        downloadStatus = udsNotStated;
    } else {
        checkStatus = ucsNoNeedUpdate;
    }
    Raise(onCheckDone);
}

void TZrvUpdater::CheckError() {
    checkStatus = ucsError;
    Raise(onCheckDone);
}

void TZrvUpdater::Download() {
    if (checkStatus != ucsNeedUpdate) return;
    if (downloadStatus != udsNotStated && downloadStatus != udsError) return;
    // A record left from an earlier attempt would make a half-downloaded
    // archive look prepared to the next start.
    unlink((updaterDir + kDataName).c_str());
    updatePrepared = false;
    downloader->destPath = updaterDir;
    downloadStatus = udsDownloading;
    // An archive that could not be installed anyway is not fetched: one from
    // a plain-http address anyone on the way can swap, or one without a
    // signature to check it by.
    const TZrvUpdateInfo& info = checker->info;
    const char* refusal = !UpdateUrlAllowed(info.updateurl, checkUrl)
                              ? "the archive's address is neither https nor the site's own"
                          : info.signature.size() != 128 ? "the archive comes without a signature"
                                                         : nullptr;
    if (refusal) LogInfo(ELogDomain::Update, std::string("Update not fetched: ") + refusal);
    if (refusal || !downloader->Start(info.updateurl, kArchiveName)) {
        downloadStatus = udsError; // the folder cannot take the archive
        Raise(onDownloadDone);
    }
}

void TZrvUpdater::DownloadError() {
    downloadStatus = udsError;
    Raise(onDownloadDone);
}

void TZrvUpdater::DownloadDone() {
    downloadStatus = udsFinishing;
    Raise(onDownloadProgress); // lets the bar say so before the work below blocks
    // Nothing of an archive that does not verify is opened, let alone run.
    const bool verified =
        VerifyUpdateFile(publicKey, updaterDir + kArchiveName, checker->info.signature);
    if (!verified)
        LogInfo(ELogDomain::Update, "Update archive refused: its signature does not verify");
    if (verified && Prepare()) {
        downloadStatus = udsDone;
        updatePrepared = true;
    } else {
        // A forged or damaged archive or one without the updater program:
        // nothing to restart into. The next Download starts over from scratch.
        unlink((updaterDir + kArchiveName).c_str());
        downloadStatus = udsError;
    }
    Raise(onDownloadDone);
}

// Extracts the updater program with its companion files and writes the
// record that marks the update as prepared.
bool TZrvUpdater::Prepare() {
    TZrvArcExtractor extractor(archives_);
    extractor.arcFilename = updaterDir + kArchiveName;
    auto fail = [](const std::string& why) {
        LogInfo(ELogDomain::Update, "Update not prepared: " + why);
        return false;
    };
    if (!extractor.extractDir("updater", updaterDir))
        return fail("the updater folder did not extract into " + updaterDir);
    std::string program = FindUpdaterProgram(updaterDir);
    if (program.empty()) return fail("the archive holds no updater program");
    // Archives made elsewhere carry no run bit.
    if (chmod(program.c_str(), 0755) != 0) return fail(program + ": " + std::strerror(errno));
    TZrvUpdaterData data;
    data.curVersion = currentVers;
    data.updVersion = checker->info.version;
    data.programPath = ProgramFolder();
    if (!data.SaveData(updaterDir + kDataName))
        return fail("cannot write " + updaterDir + kDataName);
    return true;
}

bool TZrvUpdater::StartUpdater() {
    if (downloadStatus != udsDone) return false;
    std::string program = FindUpdaterProgram(updaterDir);
    if (!program.empty() && RunProgram(program)) return true;
    LogInfo(ELogDomain::Update, "Updater did not start: " +
                                    (program.empty() ? "no program in " + updaterDir : program));
    downloadStatus = udsError;
    updatePrepared = false;
    return false;
}

} // namespace zrv
