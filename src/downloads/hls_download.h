// Downloads a track served as an HLS playlist: segments fetched a few at a
// time, AES-128 undone, the audio taken out of the transport stream and
// written in order as one file. On the main loop, like the plain downloader.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/http_request.h"
#include "core/timer.h"
#include "downloads/hls_playlist.h"
#include "downloads/speed_meter.h"
#include "downloads/ts_demuxer.h"

namespace zrv {

// AES-128-CBC with PKCS#7 padding, as HLS encrypts whole segments. False when
// the key is not 16 bytes or the padding does not check out (a wrong key).
bool DecryptHlsSegment(const std::string& key, const std::array<uint8_t, 16>& iv,
                       const std::string& in, std::string& out);
// Why a media playlist cannot be saved or played as a track ("" when it can):
// live, encrypted other than with AES-128, using what the reader cannot honour.
std::string HlsMediaRefusal(const THlsPlaylist& list);
// The same for the playlist at an address, following a master playlist to its
// audio; blocks for up to `timeoutSec` per playlist. For the player, which
// checks before it starts a stream.
std::string HlsAddressRefusal(const std::string& url, long timeoutSec);
// The IV of a segment whose key names none: its media sequence number, big-endian.
std::array<uint8_t, 16> SequenceIv(uint64_t sequence);
// The IV a segment is decrypted with: the key's own, else its sequence number.
std::array<uint8_t, 16> SegmentIv(const THlsSegment& segment);

class THlsDownload {
public:
    THlsDownload();
    ~THlsDownload();
    THlsDownload(const THlsDownload&) = delete;
    THlsDownload& operator=(const THlsDownload&) = delete;

    // Set before Start.
    std::string OutputPath; // the audio goes here, created afresh
    THttpOptions requestOptions;
    int Parallel = 3;
    unsigned retryDelayMs = 1000;
    int Attempts = 3; // per segment or key, for network errors and 5xx answers

    // Begins with the playlist at `url`; `text` is its content when the
    // caller has fetched it already, else it is fetched here.
    void Start(const std::string& url, const std::string& text = "");
    // Stops the transfers; what is written stays, and so does the output.
    void Pause();
    // Carries on after Pause with the segments not yet in.
    void Resume();
    // Stops everything without any event.
    void Stop();

    bool running() const { return phase_ != Phase::Idle && phase_ != Phase::Paused; }
    bool paused() const { return phase_ == Phase::Paused; }
    // Bytes fetched (segments as sent) and the estimated size of all of them.
    int64_t received() const;
    int64_t contentLength() const;
    double percentDone() const;
    double currentSpeed() const { return speed_.kbps(); } // kilobits per second
    std::chrono::milliseconds elapsed() const;
    // Bytes of audio written to OutputPath.
    int64_t written() const { return written_; }
    TTsAudioCodec codec() const { return demux_.codec(); }
    int segmentCount() const { return static_cast<int>(segs_.size()); }

    std::function<void(THlsDownload*)> onShowStats;
    // The end: `ok` with the whole track in OutputPath, or the reason it failed
    // (in the user's language); on failure the output file is removed.
    std::function<void(THlsDownload*, bool ok, const std::string& reason)> onDone;

private:
    enum class Phase { Idle, Playlist, Keys, Segments, Paused };
    enum class SegState { Pending, Fetching, Fetched, Written };
    struct Job {
        std::unique_ptr<THttpRequest> req;
        std::string body;
        int segment = -1; // -1: a playlist or a key
    };
    struct Seg {
        SegState state = SegState::Pending;
        int attempts = 0;
        std::string data; // decrypted, waiting for the ones before it
        int64_t bytes = 0;
        Job* job = nullptr;
        std::chrono::steady_clock::time_point retryAt{}; // not asked again before this
    };

    Phase phase_ = Phase::Idle;
    Phase pausedIn_ = Phase::Idle;
    THlsPlaylist list_;
    std::vector<Seg> segs_;
    std::map<std::string, std::string> keys_; // key address -> key bytes ("" while missing)
    std::vector<std::unique_ptr<Job>> jobs_;
    std::vector<std::unique_ptr<THttpRequest>> graveyard_;
    size_t nextWrite_ = 0;
    int playlistDepth_ = 0;
    int keyAttempts_ = 0;
    std::string playlistUrl_;
    TTsDemuxer demux_;
    int fd_ = -1;
    int64_t written_ = 0;
    int64_t doneBytes_ = 0;
    double doneDuration_ = 0;
    TZrvTimer statsTimer_{1000, false};
    TZrvTimer retryTimer_{1000, false};
    TSpeedMeter speed_;
    std::chrono::steady_clock::time_point started_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    Job* Fetch(const std::string& url, int segment, std::function<void(Job*, CURLcode, long)> done);
    void Release(Job* job);
    void AbortJobs();
    void FetchPlaylist(const std::string& url);
    void OnPlaylist(const std::string& url, const std::string& text);
    void FetchKeys();
    void Pump();
    void OnSegment(int i, Job* job, CURLcode rc, long status);
    bool Flush();
    bool Retryable(CURLcode rc, long status) const;
    void Sample();
    void Fail(const std::string& reason);
    void Succeed();
    void Close();
};

} // namespace zrv
