// Transport stream packets -> PAT -> PMT -> the audio PES payload.
#include "downloads/ts_demuxer.h"

#include <algorithm>

namespace zrv {

namespace {

int Pid(const uint8_t* p) {
    return ((p[1] & 0x1F) << 8) | p[2];
}

TTsAudioCodec CodecOf(uint8_t streamType) {
    switch (streamType) {
    case 0x03: // MPEG-1 audio
    case 0x04: // MPEG-2 audio
        return TTsAudioCodec::MpegAudio;
    case 0x0F: // AAC in ADTS frames
        return TTsAudioCodec::Aac;
    default:
        return TTsAudioCodec::Unknown;
    }
}

} // namespace

const char* TTsDemuxer::Extension(TTsAudioCodec codec) {
    switch (codec) {
    case TTsAudioCodec::MpegAudio:
        return "mp3";
    case TTsAudioCodec::Aac:
        return "aac";
    default:
        return "";
    }
}

bool TTsDemuxer::Fail(const std::string& why) {
    failed_ = true;
    error_ = why;
    return false;
}

bool TTsDemuxer::Feed(const char* data, size_t len, std::string& out) {
    if (failed_) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    const uint8_t* end = p + len;
    if (!carry_.empty()) {
        size_t need = kPacket - carry_.size();
        size_t take = std::min(need, len);
        carry_.append(data, take);
        p += take;
        if (carry_.size() < kPacket) return true;
        std::string packet;
        packet.swap(carry_);
        if (!Packet(reinterpret_cast<const uint8_t*>(packet.data()), out)) return false;
    }
    for (; end - p >= static_cast<ptrdiff_t>(kPacket); p += kPacket)
        if (!Packet(p, out)) return false;
    carry_.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
    return true;
}

bool TTsDemuxer::Finish() {
    if (failed_) return false;
    if (audioPid_ < 0) return Fail(pmtPid_ < 0 ? "no program table" : "no audio stream");
    return true;
}

bool TTsDemuxer::Packet(const uint8_t* p, std::string& out) {
    if (p[0] != 0x47) return Fail("lost transport stream sync");
    if (p[1] & 0x80) return true; // transport error: the packet is known to be broken
    const bool start = p[1] & 0x40;
    const int pid = Pid(p);
    const int control = (p[3] >> 4) & 3;
    if (!(control & 1)) return true; // adaptation field only
    size_t off = 4;
    if (control & 2) off += 1 + p[4];
    if (off >= kPacket) return true;
    const uint8_t* payload = p + off;
    size_t n = kPacket - off;
    if (pid == 0 || pid == pmtPid_) {
        // Tables start at the pointer field; a table split over packets is not
        // used by the segmenters we meet (PAT and PMT fit in one).
        if (!start) return true;
        size_t skip = 1 + payload[0];
        if (skip >= n) return true;
        Section(payload + skip, n - skip, pid != 0);
        return true;
    }
    if (pid == audioPid_) Payload(payload, n, start, out);
    return true;
}

void TTsDemuxer::Section(const uint8_t* s, size_t len, bool pmt) {
    if (len < 12) return;
    const uint8_t tableId = s[0];
    size_t sectionLen = ((s[1] & 0x0F) << 8) | s[2];
    size_t end = std::min(len, 3 + sectionLen);
    if (end < 4) return;
    end -= 4; // CRC
    if (!pmt) {
        if (tableId != 0x00) return;
        for (size_t i = 8; i + 4 <= end; i += 4) {
            int program = (s[i] << 8) | s[i + 1];
            if (program == 0) continue; // the network table
            pmtPid_ = ((s[i + 2] & 0x1F) << 8) | s[i + 3];
            return;
        }
        return;
    }
    if (tableId != 0x02) return;
    size_t infoLen = ((s[10] & 0x0F) << 8) | s[11];
    for (size_t i = 12 + infoLen; i + 5 <= end;) {
        uint8_t type = s[i];
        int pid = ((s[i + 1] & 0x1F) << 8) | s[i + 2];
        size_t esInfo = ((s[i + 3] & 0x0F) << 8) | s[i + 4];
        TTsAudioCodec c = CodecOf(type);
        if (c != TTsAudioCodec::Unknown) {
            // The same stream repeated in every segment's table changes nothing.
            if (audioPid_ != pid) inPes_ = false;
            audioPid_ = pid;
            codec_ = c;
            return;
        }
        i += 5 + esInfo;
    }
}

void TTsDemuxer::Payload(const uint8_t* p, size_t len, bool start, std::string& out) {
    if (start) {
        inPes_ = false;
        pesHead_.clear();
    } else if (inPes_) {
        out.append(reinterpret_cast<const char*>(p), len);
        return;
    } else if (pesHead_.empty()) {
        return; // the tail of a PES whose start we never saw
    }
    // Collect the PES header (it may, rarely, run over into the next packet).
    pesHead_.append(reinterpret_cast<const char*>(p), len);
    const auto* h = reinterpret_cast<const uint8_t*>(pesHead_.data());
    if (pesHead_.size() < 9) return;
    if (h[0] != 0 || h[1] != 0 || h[2] != 1) {
        pesHead_.clear();
        return;
    }
    size_t headerLen = 9 + h[8];
    if (pesHead_.size() < headerLen) return;
    out.append(pesHead_, headerLen);
    pesHead_.clear();
    inPes_ = true;
}

} // namespace zrv
