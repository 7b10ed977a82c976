// HLS material for the tests, made at run time: ffmpeg encodes a tone as MP3
// (bare frames, no tags) and cuts it into transport-stream segments, plain
// and AES-128; the rest (master, live, broken keys) is the same with its text
// edited. The folder is served as it stands by a local server.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>

#include "support/test_support.h"

namespace zrv::test {

class HlsFixture {
public:
    // `seconds` of a 440 Hz tone at `kbps`; `segmentSeconds` per segment.
    explicit HlsFixture(int seconds = 12, int kbps = 128, int segmentSeconds = 2)
        : seconds_(seconds), kbps_(kbps), segment_(segmentSeconds) {
        char* d = g_dir_make_tmp("zrv-hls-XXXXXX", nullptr);
        if (!d) throw std::runtime_error("no temporary folder");
        dir = d;
        g_free(d);
        Make();
    }
    ~HlsFixture() { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string dir;
    std::string mp3; // the source: exactly the MPEG frames the segments carry
    std::string key;

    // The folder's files by their paths below it.
    std::string Read(const std::string& rel) const { return ReadFile(dir + "/" + rel); }
    void Write(const std::string& rel, const std::string& text) const {
        WriteFile(dir + "/" + rel, text);
    }

private:
    int seconds_, kbps_, segment_;

    void Run(const std::string& args) const {
        std::string cmd = "cd '" + dir + "' && ffmpeg -nostdin -v error -y " + args;
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + cmd);
    }
    std::string Cut(const std::string& out, const std::string& extra) const {
        return "-i tone.mp3 -c copy -f hls -hls_time " + std::to_string(segment_) +
               " -hls_list_size 0 " + extra + " -hls_segment_filename " + out + "/s%d.ts " + out +
               "/index.m3u8";
    }

    void Make() {
        Run("-f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds_) +
            " -ac 2 -c:a libmp3lame -b:a " + std::to_string(kbps_) +
            "k -write_xing 0 -id3v2_version 0 tone.mp3");
        mp3 = Read("tone.mp3");
        for (const char* sub : {"plain", "aes", "seq", "aac"})
            g_mkdir_with_parents((dir + "/" + sub).c_str(), 0755);
        Run(Cut("plain", ""));

        // ffmpeg's own AES-128 with an IV in the playlist.
        key = "0123456789abcdef";
        Write("aes/key.bin", key);
        Write("keyinfo", "key.bin\n" + dir + "/aes/key.bin\n8f1e2d3c4b5a69788796a5b4c3d2e1f0\n");
        Run(Cut("aes", "-hls_key_info_file keyinfo"));

        // The IV left out: each segment is encrypted with its media sequence
        // number, counted from 5 so that a count from 0 would not pass.
        std::string list = Read("plain/index.m3u8");
        list = std::regex_replace(list, std::regex("#EXT-X-MEDIA-SEQUENCE:0"),
                                  "#EXT-X-MEDIA-SEQUENCE:5\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"");
        Write("seq/index.m3u8", list);
        Write("seq/k", key);
        for (int i = 0; !Read("plain/s" + std::to_string(i) + ".ts").empty(); ++i)
            Write("seq/s" + std::to_string(i) + ".ts",
                  Encrypt(Read("plain/s" + std::to_string(i) + ".ts"), 5 + i));

        // A master playlist whose audio is a rendition of its own; the
        // video variant's address does not exist.
        Write("master.m3u8",
              "#EXTM3U\n"
              "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x\",DEFAULT=YES,"
              "URI=\"plain/index.m3u8\"\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=900000,AUDIO=\"a\"\nnowhere/video.m3u8\n");
        // A master playlist of two audio variants (the same sound, plain and encrypted).
        Write("variants.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\naes/index.m3u8\n"
                               "#EXT-X-STREAM-INF:BANDWIDTH=128000\nplain/index.m3u8\n");
        std::string ended = Read("plain/index.m3u8");
        Write("plain/live.m3u8", std::regex_replace(ended, std::regex("#EXT-X-ENDLIST\n?"), ""));
        Write("plain/broken.m3u8", std::regex_replace(ended, std::regex("s4.ts"), "gone.ts"));
        std::string aes = Read("aes/index.m3u8");
        Write("aes/nokey.m3u8",
              std::regex_replace(aes, std::regex("URI=\"key.bin\""), "URI=\"missing.bin\""));
        Write("aes/sample.m3u8",
              std::regex_replace(aes, std::regex("METHOD=AES-128"), "METHOD=SAMPLE-AES"));
        Run("-f lavfi -i sine=frequency=440:duration=4 -c:a aac -b:a 96k -f hls -hls_time 2 "
            "-hls_list_size 0 -hls_segment_filename aac/s%d.ts aac/index.m3u8");
    }

    std::string Encrypt(const std::string& in, uint64_t sequence) const {
        unsigned char iv[16] = {};
        for (int i = 15; i >= 8; --i, sequence >>= 8)
            iv[i] = static_cast<unsigned char>(sequence & 0xFF);
        std::string out(in.size() + 16, '\0');
        int n1 = 0, n2 = 0;
        EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(c, EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), iv);
        EVP_EncryptUpdate(c, reinterpret_cast<unsigned char*>(out.data()), &n1,
                          reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<int>(in.size()));
        EVP_EncryptFinal_ex(c, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
        EVP_CIPHER_CTX_free(c);
        out.resize(static_cast<size_t>(n1 + n2));
        return out;
    }
};

// The 12-second material, made once per test program on first use.
inline const HlsFixture& SharedHlsFixture() {
    static const HlsFixture fixture(12);
    return fixture;
}

// The audio of an MP3 file between a leading ID3v2 tag and a trailing ID3v1
// tag; "" when it has no ID3v2 tag in front.
inline std::string WithoutId3(std::string f) {
    if (f.size() < 10 || f.compare(0, 3, "ID3") != 0) return "";
    size_t len = (size_t(f[6] & 0x7F) << 21) | (size_t(f[7] & 0x7F) << 14) |
                 (size_t(f[8] & 0x7F) << 7) | size_t(f[9] & 0x7F);
    f.erase(0, 10 + len);
    if (f.size() >= 128 && f.compare(f.size() - 128, 3, "TAG") == 0) f.resize(f.size() - 128);
    return f;
}

// Serves the fixture folder on 127.0.0.1 (ranges included).
struct HlsServer {
    explicit HlsServer(const HlsFixture& f) {
        server.server().set_mount_point("/", f.dir);
        // One request a connection: a kept-alive one would hold the server's stop.
        server.server().set_keep_alive_max_count(1);
        server.Start();
    }
    std::string url(const std::string& rel) const { return server.url("/" + rel); }
    LocalServer server;
};

} // namespace zrv::test
