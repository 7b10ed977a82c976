// Page icons: cache names, download with fall-backs, decoding, Lanczos scaling, icon files.
#include "fastdial/favicon_storage.h"

#include "core/url_utils.h"

#include <gif_lib.h>
#include <glib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "core/atomic_file.h"
#include "core/log.h"

namespace zrv {

const char* const kErrMimeType = "This MIME type not support";
const char* const kErrPngFormat = "This PNG format not supported";
const char* const kErrLoad = "Fail to load image";
const char* const kErrConvert = "Fail to convert image";

namespace {

// A page may point its icon at anything; pictures beyond these bounds are
// refused before any pixel memory is taken.
constexpr int kMaxSide = 4096;
constexpr int64_t kMaxPixels = 2048 * 2048;
// Icons are small; a body beyond this is not an icon and is cut off.
constexpr size_t kMaxBody = 4 * 1024 * 1024;
constexpr int kMaxRedirects = 10;

bool SizeOk(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

void Allocate(TImage32& img, int w, int h) {
    img.width = w;
    img.height = h;
    img.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
}

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// ---- PNG ------------------------------------------------------------------

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPng(const uint8_t* p, size_t n) {
    return n >= 8 && std::memcmp(p, kPngSignature, 8) == 0;
}

// A PNG from a server is taken in the four plain forms only, each with its own
// transparency rule. A PNG inside an icon file is taken in any form, with its
// alpha as it stands.
bool DecodePng(const uint8_t* p, size_t n, bool strict, TImage32& out, std::string& error) {
    error = kErrLoad;
    // IHDR is always the first chunk: length, type, width, height, depth, colour type.
    if (!IsPng(p, n) || n < 33 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
    const int depth = p[24];
    const int type = p[25];
    if (strict && !(depth == 8 && (type == 0 || type == 2 || type == 3 || type == 6))) {
        error = kErrPngFormat;
        return false;
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, p, n)) return false;
    if (!SizeOk(img.width, img.height)) {
        png_image_free(&img);
        return false;
    }
    img.format = PNG_FORMAT_RGBA;
    Allocate(out, static_cast<int>(img.width), static_cast<int>(img.height));
    if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    if (strict && type != 6) {
        for (size_t i = 3; i < out.rgba.size(); i += 4) {
            // Palette: only a fully transparent entry stays transparent.
            // Grey and RGB: opaque whatever a tRNS chunk says.
            uint8_t& a = out.rgba[i];
            a = (type == 3 && a == 0) ? 0 : 255;
        }
    }
    error.clear();
    return true;
}

// ---- JPEG -----------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr c) {
    std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
}

void JpegQuiet(j_common_ptr) {}

// Runs between setjmp and a possible longjmp, so it keeps nothing that needs a
// destructor: its rows come from libjpeg's own pool, freed with the decoder.
bool JpegRead(jpeg_decompress_struct& cinfo, const uint8_t* p, size_t n, TImage32& out) {
    jpeg_mem_src(&cinfo, p, static_cast<unsigned long>(n));
    jpeg_read_header(&cinfo, TRUE);
    if (!SizeOk(cinfo.image_width, cinfo.image_height)) return false;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int w = static_cast<int>(cinfo.output_width);
    const int comps = cinfo.output_components;
    if ((comps != 3 && comps != 4) || !SizeOk(w, cinfo.output_height)) return false;
    Allocate(out, w, static_cast<int>(cinfo.output_height));
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                w * comps, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1) return false;
        for (int x = 0; x < w; ++x) {
            const JSAMPLE* s = row[0] + x * comps;
            uint8_t* d = out.pixel(x, y);
            if (cmyk) {
                // Adobe writes CMYK inverted: each sample is already 255 - ink.
                const int k = s[3];
                d[0] = static_cast<uint8_t>(s[0] * k / 255);
                d[1] = static_cast<uint8_t>(s[1] * k / 255);
                d[2] = static_cast<uint8_t>(s[2] * k / 255);
            } else {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
            d[3] = 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

bool DecodeJpeg(const uint8_t* p, size_t n, TImage32& out) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.output_message = JpegQuiet;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = 64L * 1024 * 1024;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool ok = JpegRead(cinfo, p, n, out);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

// ---- GIF ------------------------------------------------------------------

struct GifSource {
    const uint8_t* p;
    size_t n;
    size_t pos;
};

int GifRead(GifFileType* gif, GifByteType* buf, int len) {
    auto* s = static_cast<GifSource*>(gif->UserData);
    size_t k = std::min(static_cast<size_t>(len < 0 ? 0 : len), s->n - s->pos);
    std::memcpy(buf, s->p + s->pos, k);
    s->pos += k;
    return static_cast<int>(k);
}

bool GifFrame(GifFileType* gif, int transparent, TImage32& out) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !SizeOk(desc.Width, desc.Height)) return false;
    const int w = desc.Width;
    const int h = desc.Height;
    Allocate(out, w, h);
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    // Interlaced frames store rows in four passes.
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? kStart[pass] : 0;
        const int step = desc.Interlace ? kStep[pass] : 1;
        for (int y = start; y < h; y += step) {
            if (DGifGetLine(gif, line.data(), w) == GIF_ERROR) return false;
            for (int x = 0; x < w; ++x) {
                const int idx = line[static_cast<size_t>(x)];
                uint8_t* d = out.pixel(x, y);
                if (idx == transparent) continue; // stays transparent black
                if (idx < map->ColorCount) {
                    d[0] = map->Colors[idx].Red;
                    d[1] = map->Colors[idx].Green;
                    d[2] = map->Colors[idx].Blue;
                }
                d[3] = 255;
            }
        }
    }
    return true;
}

bool GifFirstFrame(GifFileType* gif, TImage32& out) {
    int transparent = -1;
    for (;;) {
        GifRecordType rec;
        if (DGifGetRecordType(gif, &rec) == GIF_ERROR) return false;
        if (rec == IMAGE_DESC_RECORD_TYPE) return GifFrame(gif, transparent, out);
        if (rec == TERMINATE_RECORD_TYPE) return false;
        if (rec != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
        // The graphic control block before a frame names its transparent index.
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
            transparent = (ext[1] & 1) ? ext[4] : -1;
        while (ext)
            if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
    }
}

bool DecodeGif(const uint8_t* p, size_t n, TImage32& out) {
    GifSource src{p, n, 0};
    int err = 0;
    GifFileType* gif = DGifOpen(&src, &GifRead, &err);
    if (!gif) return false;
    const bool ok = GifFirstFrame(gif, out);
    DGifCloseFile(gif, &err);
    return ok;
}

// ---- Windows icon ---------------------------------------------------------

struct IcoEntry {
    int w, h, bits;
    size_t off, size;
};

// The smallest image of at least 16x16 (an exact 16x16 one when there is
// one), else the largest smaller one; more colour bits break ties.
bool BetterIcon(const IcoEntry& a, const IcoEntry& b) {
    const bool bigA = a.w >= 16 && a.h >= 16, bigB = b.w >= 16 && b.h >= 16;
    if (bigA != bigB) return bigA;
    const int64_t aa = int64_t{a.w} * a.h, ab = int64_t{b.w} * b.h;
    if (aa != ab) return bigA ? aa < ab : aa > ab;
    return a.bits > b.bits;
}

// A device-independent bitmap as icons store it: the colour image bottom up,
// twice the height in the header, then a 1-bit transparency mask. Our own
// cache files leave the mask out, so a missing mask means opaque.
bool DecodeDib(const uint8_t* p, size_t n, TImage32& out) {
    if (n < 40) return false;
    const uint32_t hs = Le32(p);
    const int32_t w = static_cast<int32_t>(Le32(p + 4));
    const int32_t hh = static_cast<int32_t>(Le32(p + 8));
    const int bits = Le16(p + 14);
    const uint32_t comp = Le32(p + 16);
    const uint32_t used = Le32(p + 32);
    const int32_t h = hh / 2;
    if (hs < 40 || hs > n || comp != 0 || !SizeOk(w, h)) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    size_t colours = 0;
    if (bits <= 8) {
        colours = used ? used : (1u << bits);
        if (colours > 256) return false;
    }
    const uint8_t* palette = p + hs;
    const size_t xorOff = hs + colours * 4;
    const size_t xorStride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
    const size_t andStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    const size_t xorSize = xorStride * h;
    if (xorOff > n || xorSize > n - xorOff) return false;
    const uint8_t* mask = n - xorOff - xorSize >= andStride * h ? p + xorOff + xorSize : nullptr;

    Allocate(out, w, h);
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = p + xorOff + xorStride * (h - 1 - y);
        for (int x = 0; x < w; ++x) {
            uint8_t* d = out.pixel(x, y);
            if (bits == 32 || bits == 24) {
                const uint8_t* s = row + x * (bits / 8);
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = bits == 32 ? s[3] : 255;
                anyAlpha |= bits == 32 && s[3] != 0;
            } else {
                const int perByte = 8 / bits;
                const int shift = 8 - bits * (x % perByte + 1);
                const size_t idx = (row[x / perByte] >> shift) & ((1 << bits) - 1);
                if (idx < colours) {
                    d[0] = palette[idx * 4 + 2];
                    d[1] = palette[idx * 4 + 1];
                    d[2] = palette[idx * 4 + 0];
                }
                d[3] = 255;
            }
        }
    }
    // An all-zero alpha channel is an old-style 32-bit icon that relies on its
    // mask; without a mask (our own files) it is a fully clear picture.
    if (bits == 32 && (anyAlpha || !mask)) return true;
    for (int y = 0; y < h; ++y) {
        const uint8_t* mrow = mask ? mask + andStride * (h - 1 - y) : nullptr;
        for (int x = 0; x < w; ++x) {
            const bool clear = mrow && (mrow[x / 8] >> (7 - x % 8) & 1);
            out.pixel(x, y)[3] = clear ? 0 : 255;
        }
    }
    return true;
}

// ---- Lanczos --------------------------------------------------------------

double Lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = M_PI * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

struct Taps {
    std::vector<int> index; // source positions, edges repeated
    std::vector<float> weight;
    std::vector<size_t> first; // per target position, into index/weight; one past the end last
};

// When shrinking the kernel is stretched by the factor, so every source pixel
// contributes; when growing it interpolates at source spacing.
Taps MakeTaps(int from, int to) {
    Taps t;
    const double scale = static_cast<double>(from) / to;
    const double stretch = std::max(1.0, scale);
    const double radius = 3.0 * stretch;
    for (int i = 0; i < to; ++i) {
        t.first.push_back(t.index.size());
        const double centre = (i + 0.5) * scale;
        const int lo = static_cast<int>(std::floor(centre - radius));
        const int hi = static_cast<int>(std::ceil(centre + radius));
        const size_t begin = t.weight.size();
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            const double w = Lanczos3((j + 0.5 - centre) / stretch);
            if (w == 0.0) continue;
            t.index.push_back(std::clamp(j, 0, from - 1));
            t.weight.push_back(static_cast<float>(w));
            sum += w;
        }
        if (sum != 0.0)
            for (size_t k = begin; k < t.weight.size(); ++k)
                t.weight[k] = static_cast<float>(t.weight[k] / sum);
    }
    t.first.push_back(t.index.size());
    return t;
}

} // namespace

// ---- Decoding entry points ------------------------------------------------

bool DecodeIco(const std::string& bytes, TImage32& out) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    if (n < 6 || Le16(p) != 0 || (Le16(p + 2) != 1 && Le16(p + 2) != 2)) return false;
    const size_t count = Le16(p + 4);
    if (count == 0 || 6 + 16 * count > n) return false;
    bool found = false;
    IcoEntry best{};
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = p + 6 + 16 * i;
        IcoEntry c{e[0] ? e[0] : 256, e[1] ? e[1] : 256, Le16(e + 6), Le32(e + 12), Le32(e + 8)};
        if (c.off >= n) continue;
        // Many writers get the size wrong; the data runs to the end at most.
        c.size = std::min(c.size, n - c.off);
        if (!found || BetterIcon(c, best)) best = c;
        found = true;
    }
    if (!found) return false;
    std::string ignored;
    if (IsPng(p + best.off, best.size))
        return DecodePng(p + best.off, best.size, false, out, ignored);
    return DecodeDib(p + best.off, best.size, out);
}

bool DecodeFavicon(const std::string& bytes, const std::string& contentType, TImage32& out,
                   std::string& error) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    out = TImage32{};
    bool ok = false;
    error = kErrLoad;
    if (contentType == "image/png") {
        ok = DecodePng(p, n, true, out, error);
    } else if (contentType == "image/jpeg") {
        ok = DecodeJpeg(p, n, out);
    } else if (contentType == "image/gif") {
        ok = DecodeGif(p, n, out);
    } else if (contentType == "image/vnd.microsoft.icon" || contentType == "image/x-icon" ||
               contentType == "image/ico" || contentType == "image/icon" ||
               contentType == "text/plain" || contentType == "text/plain; charset=utf-8") {
        ok = DecodeIco(bytes, out);
    } else {
        error = kErrMimeType;
        return false;
    }
    if (ok) {
        error.clear();
    } else {
        out = TImage32{};
        if (error.empty()) error = kErrLoad;
    }
    return ok;
}

bool ScaleLanczos(const TImage32& src, int w, int h, TImage32& out) {
    if (src.empty() || w <= 0 || h <= 0 ||
        src.rgba.size() != static_cast<size_t>(src.width) * src.height * 4)
        return false;
    const Taps tx = MakeTaps(src.width, w);
    const Taps ty = MakeTaps(src.height, h);
    // Premultiplied, so transparent pixels lend no colour to their neighbours.
    std::vector<float> mid(static_cast<size_t>(w) * src.height * 4, 0.0f);
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (size_t k = tx.first[x]; k < tx.first[x + 1]; ++k) {
                const uint8_t* s = src.pixel(tx.index[k], y);
                const float a = s[3] * tx.weight[k];
                acc[0] += s[0] * a;
                acc[1] += s[1] * a;
                acc[2] += s[2] * a;
                acc[3] += a;
            }
            std::copy(acc, acc + 4, &mid[(static_cast<size_t>(y) * w + x) * 4]);
        }
    }
    Allocate(out, w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (size_t k = ty.first[y]; k < ty.first[y + 1]; ++k) {
                const float* m = &mid[(static_cast<size_t>(ty.index[k]) * w + x) * 4];
                for (int c = 0; c < 4; ++c)
                    acc[c] += m[c] * ty.weight[k];
            }
            uint8_t* d = out.pixel(x, y);
            const float a = std::clamp(acc[3], 0.0f, 255.0f);
            d[3] = static_cast<uint8_t>(std::lround(a));
            if (d[3] == 0) continue;
            // The kernel's negative lobes can push a colour past its alpha.
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>(std::lround(std::clamp(acc[c] / a, 0.0f, 255.0f)));
        }
    }
    return true;
}

std::string EncodeIcon32(const TImage32& img) {
    const uint32_t w = static_cast<uint32_t>(img.width);
    const uint32_t h = static_cast<uint32_t>(img.height);
    const uint32_t pixels = w * h * 4;
    std::string s;
    s.reserve(62 + pixels);
    auto u8 = [&s](uint32_t v) { s.push_back(static_cast<char>(v & 0xFF)); };
    auto u16 = [&](uint32_t v) { u8(v), u8(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(v), u16(v >> 16); };
    u16(0), u16(1), u16(1);                      // icon directory: one icon
    u8(w), u8(h), u8(0), u8(0), u16(1), u16(32); // its entry
    u32(pixels + 40), u32(22);
    u32(40), u32(w), u32(2 * h), u16(1), u16(32); // bitmap header
    u32(0), u32(pixels), u32(0), u32(0), u32(0), u32(0);
    for (uint32_t y = h; y-- > 0;) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = img.pixel(static_cast<int>(x), static_cast<int>(y));
            u8(p[2]), u8(p[1]), u8(p[0]), u8(p[3]);
        }
    }
    return s;
}

// ---- Names and addresses --------------------------------------------------

namespace {

// UTF-16LE bytes of a UTF-8 string, as the page's own string was; a byte that
// starts no valid sequence counts as U+FFFD.
std::string Utf16le(const std::string& s) {
    std::string out;
    auto unit = [&out](uint32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            ok = (c >> 6) == 2;
            cp = cp << 6 | (c & 0x3F);
        }
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            unit(0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 | cp >> 10);
            unit(0xDC00 | (cp & 0x3FF));
        } else {
            unit(cp);
        }
        i += static_cast<size_t>(len);
    }
    return out;
}

bool IsHttpUrl(const std::string& url) {
    return g_ascii_strncasecmp(url.c_str(), "http://", 7) == 0 ||
           g_ascii_strncasecmp(url.c_str(), "https://", 8) == 0;
}

// A Location header, possibly relative, against the address that sent it.
std::string ResolveLocation(const std::string& base, const std::string& location) {
    std::string result;
    CURLU* u = curl_url();
    char* full = nullptr;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK)
        result = full;
    curl_free(full);
    curl_url_cleanup(u);
    return result;
}

} // namespace

std::string FaviconCacheName(const std::string& url, const std::string& scheme,
                             const std::string& host) {
    std::string name = host + "." + scheme;
    if (!url.empty()) {
        const std::string bytes = Utf16le(url);
        gchar* hex = g_compute_checksum_for_data(
            G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
        name += ".";
        for (const gchar* c = hex; *c; ++c)
            name += g_ascii_toupper(*c);
        g_free(hex);
    }
    return name + ".ico";
}

std::string FaviconFetchUrl(const std::string& url, const std::string& scheme,
                            const std::string& host) {
    const std::string def = scheme + "://" + host + "/favicon.ico";
    if (url.empty()) return def;
    return ResolveURL(url, def);
}

// ---- The store ------------------------------------------------------------

TFaviconStorage::TFaviconStorage() {
    Http.onData = [this](THttpRequest*, const char* data, size_t n) {
        if (RecvStream.size() + n > kMaxBody) return false;
        RecvStream.append(data, n);
        return true;
    };
    Http.onDone = [this](THttpRequest*, CURLcode rc, long status) { DocEnd(rc, status); };
}

TFaviconStorage::~TFaviconStorage() {
    Http.Abort();
}

void TFaviconStorage::load(const std::string& _Url, const std::string& _Scheme,
                           const std::string& _Host) {
    if (_Url == Url && _Scheme == Scheme && _Host == Host) return;
    Url = _Url;
    Scheme = _Scheme;
    Host = _Host;
    Request();
}

void TFaviconStorage::loadDef(const std::string& _Scheme, const std::string& _Host) {
    if (Url.empty() && _Scheme == Scheme && _Host == Host) return;
    Url.clear();
    Scheme = _Scheme;
    Host = _Host;
    Request();
}

void TFaviconStorage::Request() {
    // Whatever runs belongs to an older request; its answer must not arrive
    // after this one's, even when this one is served from the cache.
    Http.Abort();
    RecvStream.clear();
    redirects_ = 0;
    name_ = FaviconCacheName(Url, Scheme, Host);
    // Scheme and host come from the web process; neither may lead out of the cache folder.
    if (Host.empty() || Scheme.empty() ||
        name_.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return Fail("unusable site name");
    if (FileExists(storageDir + "/" + name_)) {
        lastError_.clear();
        Raise(name_);
        return;
    }
    Fetch(FaviconFetchUrl(Url, Scheme, Host));
}

void TFaviconStorage::Fetch(const std::string& url) {
    // Only the web: a page must not make us read local files or other protocols.
    if (!IsHttpUrl(url)) return Fail("not an http address: " + url);
    fetchUrl_ = url;
    RecvStream.clear();
    THttpOptions o;
    o.url = url;
    o.followRedirects = false; // 301 and 307 are followed here, anything else fails
    o.totalTimeoutSec = 60;
    Http.Start(o);
}

void TFaviconStorage::DocEnd(CURLcode rc, long status) {
    if (rc != CURLE_OK) return Fail(std::string("transfer failed: ") + curl_easy_strerror(rc));
    if (status == 301 || status == 307) {
        const std::string next = ResolveLocation(fetchUrl_, Http.header("Location"));
        if (next.empty() || ++redirects_ > kMaxRedirects) return Fail("bad redirect");
        return Fetch(next);
    }
    if (status != 200) return Fail("HTTP status " + std::to_string(status));
    std::string error;
    if (!Convert(error)) return Fail(error);
    lastError_.clear();
    Raise(name_);
}

bool TFaviconStorage::Convert(std::string& error) {
    TImage32 image, icon;
    bool ok = DecodeFavicon(RecvStream, Http.header("Content-Type"), image, error);
    RecvStream.clear();
    RecvStream.shrink_to_fit();
    if (!ok) return false;
    if (!ScaleLanczos(image, 16, 16, icon)) {
        error = kErrConvert;
        return false;
    }
    if (!WriteFileAtomic(storageDir + "/" + name_, EncodeIcon32(icon))) {
        error = "cannot write " + name_;
        return false;
    }
    return true;
}

void TFaviconStorage::Fail(const std::string& error) {
    lastError_ = error;
    Http.Abort();
    RecvStream.clear();
    if (!Url.empty()) {
        // A declared icon that cannot be had gives way to the site's own icon, once.
        Url.clear();
        Request();
        return;
    }
    Raise("");
}

void TFaviconStorage::Raise(const std::string& path) {
    if (!onFavicon) return;
    try {
        onFavicon(this, path);
    } catch (...) {
        // A handler's error must not reach the download machinery.
        LogInfo(ELogDomain::Browser, std::string("Icon handler failed: ") + CurrentExceptionText());
    }
}

} // namespace zrv
