// Fuzzes the transport-stream demuxer: the input is fed in two pieces split
// where its first byte says, and the output may never exceed the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "downloads/ts_demuxer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t split = data[0] % size;
    const char* in = reinterpret_cast<const char*>(data + 1);
    size_t len = size - 1;
    split = split > len ? len : split;
    zrv::TTsDemuxer d;
    std::string out;
    if (d.Feed(in, split, out)) d.Feed(in + split, len - split, out);
    d.Finish();
    if (out.size() > len) __builtin_trap();
    if (!out.empty() && d.codec() == zrv::TTsAudioCodec::Unknown) __builtin_trap();
    return 0;
}
