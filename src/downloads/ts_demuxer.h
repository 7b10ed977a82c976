// Takes the audio elementary stream out of an MPEG transport stream, bytes unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zrv {

enum class TTsAudioCodec { Unknown, MpegAudio, Aac };

// Fed the transport stream in order, in pieces of any size (segment after
// segment of one track); hands out the payload of the first audio stream the
// program map names. PES headers are dropped, the frames inside are not
// touched, so MPEG audio comes out as the MP3 frames that went in.
class TTsDemuxer {
public:
    // Appends the audio bytes found in `data` to `out`. False once the input
    // is found not to be a transport stream or to carry no usable audio;
    // `error()` says why.
    bool Feed(const char* data, size_t len, std::string& out);
    // Called after the last byte: false when no audio stream was ever found.
    bool Finish();

    TTsAudioCodec codec() const { return codec_; }
    const std::string& error() const { return error_; }
    // The file name extension for the codec: "mp3", "aac" or "".
    static const char* Extension(TTsAudioCodec codec);

private:
    static constexpr size_t kPacket = 188;
    std::string carry_; // an incomplete packet from the previous piece
    int pmtPid_ = -1;
    int audioPid_ = -1;
    TTsAudioCodec codec_ = TTsAudioCodec::Unknown;
    bool inPes_ = false;  // the payload being collected belongs to a PES with its header read
    std::string pesHead_; // a PES header split over packets
    std::string error_;
    bool failed_ = false;

    bool Packet(const uint8_t* p, std::string& out);
    void Section(const uint8_t* p, size_t len, bool pmt);
    void Payload(const uint8_t* p, size_t len, bool start, std::string& out);
    bool Fail(const std::string& why);
};

} // namespace zrv
