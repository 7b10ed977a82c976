// The favicon store: names, decoders, scaling, icon file bytes, downloads with fall-backs.
#include "fastdial/favicon_storage.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;

namespace {

// The colour is packed as 0xRRGGBBAA and written high byte first, so 0x11223380 gives the pixel
// {0x11, 0x22, 0x33, 0x80}.
TImage32 Solid(int w, int h, uint32_t rgba) {
    TImage32 img;
    img.width = w;
    img.height = h;
    for (int i = 0; i < w * h; ++i)
        for (int s : {24, 16, 8, 0})
            img.rgba.push_back(static_cast<uint8_t>(rgba >> s));
    return img;
}

// PNG bytes from libpng's writer: `buffer` holds pixels in `format`.
std::string WritePng(int w, int h, png_uint_32 format, const void* buffer,
                     const uint8_t* colormap = nullptr, int entries = 0) {
    png_image img;
    // libpng's simplified API needs the control struct zeroed, with only the version and the
    // fields in use set.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = w;
    img.height = h;
    img.format = format;
    img.colormap_entries = entries;
    png_alloc_size_t size = 0;
    // The first call, with a null buffer, only reports the size needed; the second writes into a
    // string of that size.
    EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, buffer, 0, colormap));
    std::string out(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, buffer, 0, colormap));
    // The written length may be shorter than the estimate, so the string is cut to it.
    out.resize(size);
    return out;
}

std::string WritePng(const TImage32& img) {
    return WritePng(img.width, img.height, PNG_FORMAT_RGBA, img.rgba.data());
}

std::string EncodeWithPixbuf(const TImage32& img, const char* type) {
    // No alpha channel: only the first three bytes of each source pixel are copied, so alpha is
    // dropped before encoding.
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, img.width, img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            std::memcpy(gdk_pixbuf_get_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb) + x * 3,
                        img.pixel(x, y), 3);
    gchar* buf = nullptr;
    gsize len = 0;
    // type is a gdk-pixbuf saver name such as 'jpeg'; the buffer it allocates is released with
    // g_free.
    gdk_pixbuf_save_to_buffer(pb, &buf, &len, type, nullptr, nullptr);
    std::string bytes(buf, len);
    g_free(buf);
    g_object_unref(pb);
    return bytes;
}

// A GIF through giflib's encoder. Rows are given in the order they are stored.
struct GifFrameSpec {
    int left, top, w, h;
    std::vector<uint8_t> rows; // w*h indices
    // The palette index that the frame's graphic control block marks clear; -1 writes no such
    // block.
    int transparent = -1;
    std::vector<GifColorType> localMap;
    bool interlace = false;
};

// giflib output callback: UserData is the string given to EGifOpen, and returning len reports
// every byte as written.
int GifWrite(GifFileType* gif, const GifByteType* data, int len) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), len);
    return len;
}

std::string WriteGif(int sw, int sh, std::vector<GifColorType> global,
                     const std::vector<GifFrameSpec>& frames) {
    std::string out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, &GifWrite, &err);
    // Asks for the GIF89 header, which the graphic control extensions written below require.
    EGifSetGifVersion(gif, true);
    ColorMapObject* gmap = GifMakeMapObject(static_cast<int>(global.size()), global.data());
    // Colour resolution 8 and background index 0; frames without a local map use this global one.
    EGifPutScreenDesc(gif, sw, sh, 8, 0, gmap);
    for (const auto& f : frames) {
        if (f.transparent >= 0) {
            // Flags byte 1 sets the transparency flag, the delay is 0, then comes the clear index;
            // 4 is the block's byte count.
            GifByteType gce[4] = {1, 0, 0, static_cast<GifByteType>(f.transparent)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
        }
        ColorMapObject* lmap = nullptr;
        if (!f.localMap.empty())
            lmap = GifMakeMapObject(static_cast<int>(f.localMap.size()), f.localMap.data());
        // interlace only sets the descriptor flag; the caller's rows must already be in interlaced
        // order.
        EGifPutImageDesc(gif, f.left, f.top, f.w, f.h, f.interlace, lmap);
        std::vector<GifPixelType> rows(f.rows.begin(), f.rows.end());
        for (int y = 0; y < f.h; ++y)
            EGifPutLine(gif, rows.data() + y * f.w, f.w);
        if (lmap) GifFreeMapObject(lmap);
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(gmap);
    return out;
}

void Put16(std::string& s, int v) {
    // Little-endian: 0x1234 is written as 0x34, then 0x12.
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// An icon's bitmap: header, palette, 4-bit colour rows bottom up, 1-bit mask.
std::string Dib4(int w, int h, const std::vector<uint32_t>& palette,
                 const std::function<int(int, int)>& index,
                 const std::function<bool(int, int)>& clear) {
    std::string s;
    // A 40-byte bitmap header whose height is doubled to cover the colour rows plus the mask, with
    // one plane and 4 bits per pixel; the six zero words are compression, image size, both
    // resolutions and the two colour counts.
    Put32(s, 40), Put32(s, w), Put32(s, 2 * h), Put16(s, 1), Put16(s, 4);
    for (int i = 0; i < 6; ++i)
        Put32(s, 0);
    for (uint32_t c : palette)
        Put32(s, c); // 0x00RRGGBB is B, G, R, 0 in little-endian
    // Pads the palette to the 16 entries a 4-bit bitmap has.
    for (size_t i = palette.size(); i < 16; ++i)
        Put32(s, 0);
    // Rows are padded to a multiple of four bytes: w = 16 gives (64 + 31) / 32 × 4 = 8 bytes, and
    // w = 8 gives 4.
    const int stride = ((w * 4 + 31) / 32) * 4;
    for (int y = h - 1; y >= 0; --y) {
        std::string row(stride, '\0');
        for (int x = 0; x < w; ++x)
            row[x / 2] |= static_cast<char>(index(x, y) << (x % 2 ? 0 : 4));
        s += row;
    }
    // The 1-bit mask rows are padded the same way (w = 16 gives 4 bytes); a set bit, most
    // significant first, marks a clear pixel.
    const int mstride = ((w + 31) / 32) * 4;
    for (int y = h - 1; y >= 0; --y) {
        std::string row(mstride, '\0');
        for (int x = 0; x < w; ++x)
            if (clear(x, y)) row[x / 8] |= static_cast<char>(0x80 >> (x % 8));
        s += row;
    }
    return s;
}

// An icon file around the given images (width and height as the directory states them).
std::string Ico(const std::vector<std::tuple<int, int, int, std::string>>& images) {
    std::string dir, data;
    Put16(dir, 0), Put16(dir, 1), Put16(dir, static_cast<int>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image; each entry
    // records its image's size and this running offset.
    size_t offset = 6 + 16 * images.size();
    for (const auto& [w, h, bits, bytes] : images) {
        // Only the low byte fits, so a stated size of 256 would be written as 0.
        dir.push_back(static_cast<char>(w & 0xFF));
        dir.push_back(static_cast<char>(h & 0xFF));
        dir.push_back(0), dir.push_back(0);
        Put16(dir, 1), Put16(dir, bits);
        Put32(dir, static_cast<uint32_t>(bytes.size())), Put32(dir, static_cast<uint32_t>(offset));
        offset += bytes.size();
        data += bytes;
    }
    return dir + data;
}

std::vector<uint8_t> Px(const TImage32& img, int x, int y) {
    // Returns an empty vector outside the image, so a wrong size makes the comparison fail instead
    // of reading past the buffer.
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return {};
    const uint8_t* p = img.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

using V = std::vector<uint8_t>;

} // namespace

// ---- Names and addresses ----------------------------------------------------

TEST(FaviconNames, CacheNameIsHostSchemeAndDigestOfUtf16Href) {
    struct Case {
        const char *url, *scheme, *host, *name;
    } cases[] = {
        {"", "https", "example.com", "example.com.https.ico"},
        {"/favicon.png", "http", "vk.com", "vk.com.http.23D7DE6F80AC3A72B87C1BED2B875D43.ico"},
        {"/favicon.png", "http", "other.org",
         "other.org.http.23D7DE6F80AC3A72B87C1BED2B875D43.ico"},
        {"favicon.ico", "https", "a.b:8443", "a.b:8443.https.90441962D4F406F0606C24B072971402.ico"},
        {"/иконка.png", "http", "x.ru", "x.ru.http.1A0B538D6B9EE0F8EDA25D721F99D297.ico"},
        // Above U+FFFF the page's string holds a surrogate pair.
        {"😀.ico", "http", "x.ru", "x.ru.http.6B5DBEACBAA99A00C30AF4FC6079CABF.ico"},
    };
    // The same href gives the same digest on any host, so only the host part differs; an empty
    // href gives just host and scheme, and a port stays in the host.
    for (const auto& c : cases)
        EXPECT_EQ(FaviconCacheName(c.url, c.scheme, c.host), c.name) << c.url;
}

TEST(FaviconNames, FetchUrlJoinsTheHrefOntoTheSiteRoot) {
    struct Case {
        const char *url, *scheme, *host, *fetch;
    } cases[] = {
        {"", "https", "vk.com", "https://vk.com/favicon.ico"},
        {"/images/icon.png", "https", "vk.com", "https://vk.com/images/icon.png"},
        {"icon.png?v=2", "http", "site.ru:8080", "http://site.ru:8080/icon.png?v=2"},
        {"img/i.ico", "http", "site.ru", "http://site.ru/img/i.ico"},
        {"https://cdn.net/a/b.gif", "http", "site.ru", "https://cdn.net/a/b.gif"},
        {"//cdn.net/i.png", "https", "site.ru", "http://cdn.net/i.png"},
        {"https://cdn.net", "http", "site.ru", "https://cdn.net/"},
    };
    // Relative hrefs are joined to the site root, not to any page path, and an empty href means
    // /favicon.ico; absolute hrefs replace the site entirely.
    for (const auto& c : cases)
        EXPECT_EQ(FaviconFetchUrl(c.url, c.scheme, c.host), c.fetch) << c.url;
}

// ---- Decoding ---------------------------------------------------------------

TEST(FaviconDecode, PngFormsFollowTheirOwnTransparencyRules) {
    // Palette: entry 0 fully clear, 1 half clear (taken as opaque), 2 opaque;
    // with 20 entries libpng stores 8-bit indices, with 3 only 2-bit ones.
    uint8_t cmap[20 * 4] = {10, 20, 30, 0, 200, 100, 50, 128, 0, 255, 0, 255};
    // Row by row: the top row holds entries 0 and 1, the bottom row entry 2 twice.
    const uint8_t idx[] = {0, 1, 2, 2};
    const uint8_t grey[] = {0, 85, 170, 255};
    const uint8_t ga[] = {0, 255, 85, 0, 170, 128, 255, 255};
    // Two 16-bit RGB pixels per row, four in all.
    const uint16_t deep[] = {0, 0, 0, 65535, 65535, 65535, 0, 0, 0, 1, 2, 3};
    struct Case {
        const char* what;
        std::string bytes;
        int depth, type; // as the file says, checked first
        const char* error;
        std::vector<V> pixels; // expected, row by row
    } cases[] = {
        {"palette",
         WritePng(2, 2, PNG_FORMAT_RGBA_COLORMAP, idx, cmap, 20),
         8,
         3,
         "",
         {{10, 20, 30, 0}, {200, 100, 50, 255}, {0, 255, 0, 255}, {0, 255, 0, 255}}},
        {"grey",
         WritePng(2, 2, PNG_FORMAT_GRAY, grey),
         8,
         0,
         "",
         {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}}},
        {"2-bit palette",
         WritePng(2, 2, PNG_FORMAT_RGBA_COLORMAP, idx, cmap, 3),
         2,
         3,
         kErrPngFormat,
         {}},
        {"grey+alpha", WritePng(2, 2, PNG_FORMAT_GA, ga), 8, 4, kErrPngFormat, {}},
        {"16-bit", WritePng(2, 2, PNG_FORMAT_LINEAR_RGB, deep), 16, 2, kErrPngFormat, {}},
        {"rgba",
         WritePng(Solid(2, 2, 0x11223380)),
         8,
         6,
         "",
         {{0x11, 0x22, 0x33, 0x80},
          {0x11, 0x22, 0x33, 0x80},
          {0x11, 0x22, 0x33, 0x80},
          {0x11, 0x22, 0x33, 0x80}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Bytes 24 and 25 are the IHDR bit depth and colour type: 8 signature bytes, then length,
        // 'IHDR', width and height at 4 bytes each. This checks that each encoder produced the
        // intended form before decoding.
        ASSERT_EQ(c.bytes[24], c.depth);
        ASSERT_EQ(c.bytes[25], c.type);
        TImage32 img;
        std::string error;
        // Success is expected exactly when the case lists pixels.
        EXPECT_EQ(DecodeFavicon(c.bytes, "image/png", img, error), c.pixels.size() > 0);
        EXPECT_EQ(error, c.error);
        for (size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(Px(img, static_cast<int>(i % 2), static_cast<int>(i / 2)), c.pixels[i]) << i;
    }
}

TEST(FaviconDecode, ContentTypeIsComparedExactly) {
    const std::string png = WritePng(Solid(4, 4, 0xFF0000FF));
    const std::string ico = EncodeIcon32(Solid(16, 16, 0x00FF00FF));
    struct Case {
        std::string type;
        std::string body;
        const char* error;
    } cases[] = {
        {"image/png", png, ""},
        {"image/png; charset=binary", png, kErrMimeType},
        {"IMAGE/PNG", png, kErrMimeType},
        {"image/x-icon", png, kErrLoad}, // the icon decoder does not sniff
        {"image/vnd.microsoft.icon", ico, ""},
        {"image/x-icon", ico, ""},
        {"image/ico", ico, ""},
        {"image/icon", ico, ""},
        {"text/plain", ico, ""},
        {"text/plain; charset=utf-8", ico, ""},
        {"text/plain; charset=UTF-8", ico, kErrMimeType},
        {"", ico, kErrMimeType},
        {"image/jpeg", png, kErrLoad},
        {"image/gif", png, kErrLoad},
        {"image/png", std::string(png, 0, 60), kErrLoad},
    };
    // The type alone chooses the decoder, so a PNG body under an icon type fails to load.
    for (const auto& c : cases) {
        TImage32 img;
        std::string error;
        // An empty expected error means success.
        EXPECT_EQ(DecodeFavicon(c.body, c.type, img, error), *c.error == 0) << c.type;
        EXPECT_EQ(error, c.error) << c.type;
        // On failure the image must stay empty; on success it must hold pixels.
        EXPECT_EQ(img.empty(), *c.error != 0) << c.type;
    }
}

TEST(FaviconDecode, JpegIsOpaque) {
    TImage32 src = Solid(8, 6, 0x3366CCFF);
    TImage32 img;
    std::string error;
    ASSERT_TRUE(DecodeFavicon(EncodeWithPixbuf(src, "jpeg"), "image/jpeg", img, error)) << error;
    EXPECT_EQ(img.width, 8);
    EXPECT_EQ(img.height, 6);
    const V p = Px(img, 3, 3);
    // JPEG is lossy, so each channel may be off by up to 4 from the source; alpha must be exactly
    // 255.
    EXPECT_NEAR(p[0], 0x33, 4);
    EXPECT_NEAR(p[1], 0x66, 4);
    EXPECT_NEAR(p[2], 0xCC, 4);
    EXPECT_EQ(p[3], 255);
}

TEST(FaviconDecode, GifGivesTheFirstFrameAtItsOwnSize) {
    std::vector<GifColorType> global = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // A 3×2 frame at (5, 5) on a 20×20 screen, with index 3 clear: row one is red, green, clear,
    // and row two is clear, green, red.
    GifFrameSpec first{5, 5, 3, 2, {1, 2, 3, 3, 2, 1}, 3, {}, false};
    GifFrameSpec second{0, 0, 2, 2, {2, 2, 2, 2}, -1, {}, false};
    TImage32 img;
    std::string error;
    // Only the first frame is decoded, at its own 3×2 size rather than the screen's 20×20.
    ASSERT_TRUE(DecodeFavicon(WriteGif(20, 20, global, {first, second}), "image/gif", img, error));
    ASSERT_EQ(img.width, 3);
    ASSERT_EQ(img.height, 2);
    EXPECT_EQ(Px(img, 0, 0), (V{255, 0, 0, 255}));
    EXPECT_EQ(Px(img, 1, 0), (V{0, 255, 0, 255}));
    EXPECT_EQ(Px(img, 2, 0)[3], 0);
    EXPECT_EQ(Px(img, 0, 1)[3], 0);
    EXPECT_EQ(Px(img, 2, 1), (V{255, 0, 0, 255}));

    // A local colour table wins over the global one; interlaced rows land in place.
    std::vector<GifColorType> local = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}};
    GifFrameSpec inter{0, 0, 1, 10, {}, -1, local, true};
    // Interlaced storage order: rows 0 and 8, then 4, then 2 and 6, then the odd rows. Each stored
    // row holds y % 4 for its real row y, so when placed right, row y shows local colour 10 × (y %
    // 4 + 1).
    for (int y : {0, 8, 4, 2, 6, 1, 3, 5, 7, 9})
        inter.rows.push_back(static_cast<uint8_t>(y % 4));
    ASSERT_TRUE(DecodeFavicon(WriteGif(1, 10, global, {inter}), "image/gif", img, error));
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(Px(img, 0, y), (V{static_cast<uint8_t>(10 * (y % 4 + 1)), 0, 0, 255})) << y;
}

TEST(FaviconDecode, IconPicksTheSixteenPixelImageAndHonoursItsMask) {
    // 16x16, 4-bit: red left half, blue right half, the top row masked out.
    std::string small = Dib4(
        16, 16, {0xFF0000, 0x0000FF}, [](int x, int) { return x < 8 ? 0 : 1; },
        [](int, int y) { return y == 0; });
    // EncodeIcon32 output minus its 6-byte header and one 16-byte entry, leaving the bare bitmap
    // to place in another icon.
    std::string big = EncodeIcon32(Solid(32, 32, 0x00FF00FF)).substr(22);
    std::string png = WritePng(Solid(48, 48, 0xFFFF00FF));
    TImage32 img;
    // Directory order is 32, 16, 48: the 16-pixel entry is chosen even though it is not first.
    ASSERT_TRUE(DecodeIco(Ico({{32, 32, 32, big}, {16, 16, 4, small}, {48, 48, 32, png}}), img));
    ASSERT_EQ(img.width, 16);
    EXPECT_EQ(Px(img, 2, 5), (V{255, 0, 0, 255}));
    EXPECT_EQ(Px(img, 12, 5), (V{0, 0, 255, 255}));
    // The top row's mask bits are set, so its pixels come out with alpha 0.
    EXPECT_EQ(Px(img, 12, 0)[3], 0);

    // Without one: the smallest image above 16, here a PNG inside the icon.
    ASSERT_TRUE(DecodeIco(Ico({{0, 0, 32, big}, {48, 48, 32, png}, {8, 8, 32, big}}), img));
    EXPECT_EQ(img.width, 48);
    EXPECT_EQ(Px(img, 0, 0), (V{255, 255, 0, 255}));

    // All smaller: the largest of them.
    ASSERT_TRUE(
        DecodeIco(Ico({{8, 8, 4,
                        Dib4(
                            8, 8, {0}, [](int, int) { return 0; }, [](int, int) { return false; })},
                       {12, 12, 32, EncodeIcon32(Solid(12, 12, 0xFFFFFFFF)).substr(22)}}),
                  img));
    // Both entries are below 16, so the 12-pixel one is taken over the 8-pixel one.
    EXPECT_EQ(img.width, 12);

    // Broken directories and bitmaps are refused, not read past their end.
    for (const std::string& bad :
         {std::string(), Ico({}), Ico({{16, 16, 4, small.substr(0, 100)}}),
          Ico({{16, 16, 4, small}}).substr(0, 30), std::string("\0\0\1\0\1\0", 6)})
        EXPECT_FALSE(DecodeIco(bad, img));
}

// ---- Scaling and the icon file ------------------------------------------------

TEST(FaviconScale, ThirtyTwoPixelPngWithAlphaBecomesSixteenWithScaledAlpha) {
    // Left half opaque red, right half fully clear (black), bottom quarter half-clear green.
    TImage32 src = Solid(32, 32, 0);
    // Rows 24 to 31 become green with alpha 128 across the width; above them the left 16 columns
    // are opaque red and the rest stay all zero.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = src.pixel(x, y);
            if (y >= 24) {
                p[1] = 255, p[3] = 128;
            } else if (x < 16) {
                p[0] = 255, p[3] = 255;
            }
        }
    TImage32 img, icon;
    std::string error;
    ASSERT_TRUE(DecodeFavicon(WritePng(src), "image/png", img, error));
    // Halving maps icon x to source columns around 2x; (2, 4) and (13, 4) lie far enough from the
    // red edge that the kernel sees only red or only clear pixels.
    ASSERT_TRUE(ScaleLanczos(img, 16, 16, icon));
    ASSERT_EQ(icon.width, 16);
    ASSERT_EQ(icon.height, 16);
    EXPECT_EQ(Px(icon, 2, 4), (V{255, 0, 0, 255}));
    EXPECT_EQ(Px(icon, 13, 4)[3], 0);
    // Row 15 samples only the half-clear green band, so both the colour and alpha 128 come
    // through.
    EXPECT_EQ(Px(icon, 8, 15), (V{0, 255, 0, 128}));
    // Across the edge the alpha follows the Lanczos-3 kernel, lobes included
    // (a box or bilinear filter would give 255, 255, 255, 0, 0, 0 here).
    std::vector<int> alphas;
    for (int x = 5; x <= 10; ++x)
        alphas.push_back(Px(icon, x, 4)[3]);
    EXPECT_EQ(alphas, (std::vector<int>{254, 255, 241, 14, 0, 1}));
    // The colour stays red where the alpha fades: clear pixels lend no black.
    EXPECT_EQ(Px(icon, 8, 4), (V{255, 0, 0, 14}));
    EXPECT_EQ(Px(icon, 10, 4), (V{255, 0, 0, 1}));

    // Growing works too, and an identical size is left as it was.
    ASSERT_TRUE(ScaleLanczos(Solid(4, 4, 0x204060FF), 16, 16, icon));
    EXPECT_EQ(Px(icon, 15, 15), (V{0x20, 0x40, 0x60, 0xFF}));
    TImage32 same;
    ASSERT_TRUE(ScaleLanczos(img, 32, 32, same));
    // Asking for the size it already has returns the pixels unchanged.
    EXPECT_EQ(same.rgba, img.rgba);
    // An empty source image is refused.
    EXPECT_FALSE(ScaleLanczos(TImage32{}, 16, 16, icon));
}

TEST(FaviconIconFile, HeaderAndPixelsAreLaidOutByteForByte) {
    TImage32 img = Solid(16, 16, 0);
    // Each pixel encodes its own place (red = x, green = y, blue 0xEE, alpha 0x7F), so any byte
    // position can be traced to its pixel.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = img.pixel(x, y);
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 0xEE,
            p[3] = 0x7F;
        }
    const std::string file = EncodeIcon32(img);
    // 62 header bytes (6 directory, 16 entry, 40 bitmap header) plus 16 × 16 × 4 = 1024 pixel
    // bytes, with no mask rows after them.
    ASSERT_EQ(file.size(), 62u + 1024u);
    const uint8_t header[62] = {
        0,  0,  1,  0, 1,  0, // reserved, type icon, one image
        16, 16, 0,  0, 1,  0, 32, 0, 0x28, 0x04, 0, 0, 22, 0, 0, 0, // entry: size 1064, offset 22
        40, 0,  0,  0, 16, 0, 0,  0, 32,   0,    0, 0, // header size, width, twice the height
        1,  0,  32, 0, 0,  0, 0,  0, 0,    0x04, 0, 0, // planes, bits, no compression, 1024
        0,  0,  0,  0, 0,  0, 0,  0, 0,    0,    0, 0, 0,  0, 0, 0};
    for (size_t i = 0; i < 62; ++i)
        EXPECT_EQ(static_cast<uint8_t>(file[i]), header[i]) << "byte " << i;
    // First stored row is the bottom one; each pixel blue, green, red, alpha.
    auto at = [&](size_t i) { return static_cast<uint8_t>(file[i]); };
    // Offset 62 is the first stored pixel, bottom row y = 15 at x = 0: blue 0xEE, green 15, red 0,
    // alpha 0x7F.
    EXPECT_EQ((V{at(62), at(63), at(64), at(65)}), (V{0xEE, 15, 0, 0x7F}));
    EXPECT_EQ((V{at(62 + 4 * 3), at(63 + 4 * 3), at(64 + 4 * 3)}), (V{0xEE, 15, 3}));
    // The last stored row, 15 × 64 bytes in, is the top one (y = 0); 4 × 5 more bytes picks x = 5,
    // hence green 0 and red 5.
    const size_t top = 62 + 15 * 64 + 4 * 5;
    EXPECT_EQ((V{at(top), at(top + 1), at(top + 2), at(top + 3)}), (V{0xEE, 0, 5, 0x7F}));

    // And it reads back as the same picture, a fully clear one included.
    TImage32 back;
    ASSERT_TRUE(DecodeIco(file, back));
    // Reading back must restore every byte, alpha included.
    EXPECT_EQ(back.rgba, img.rgba);
    const TImage32 clear = Solid(16, 16, 0);
    // A picture that is entirely clear black must also read back unchanged.
    ASSERT_TRUE(DecodeIco(EncodeIcon32(clear), back));
    EXPECT_EQ(back.rgba, clear.rgba);
}

// ---- The store against a server -------------------------------------------------

class FaviconStoreTest : public ::testing::Test {
protected:
    test::TempHome home;
    std::mutex mu;
    std::vector<std::string> hits; // paths the server was asked for
    test::LocalServer srv;         // stops before the handlers' data goes
    std::string dir = home.file("favicons");
    std::string host;
    std::vector<std::string> events;
    // Declared last, so it is destroyed first, while events, the folder name and the server still
    // exist.
    TFaviconStorage store;

    void Serve(const std::string& path, int status, const std::string& type,
               const std::string& body, std::chrono::milliseconds delay = 0ms) {
        // Handlers run on the server's threads and capture copies of their arguments; hits is
        // guarded by mu because the test reads it from its own thread.
        srv.server().Get(path, [=, this](const httplib::Request&, httplib::Response& r) {
            {
                std::lock_guard<std::mutex> lock(mu);
                hits.push_back(path);
            }
            // Delays the answer, so a test can start another load while this one is in flight.
            std::this_thread::sleep_for(delay);
            r.status = status;
            // With an empty type no body is set, only the status.
            if (!type.empty()) r.set_content(body, type);
        });
    }
    void Redirect(const std::string& path, const std::string& to, int status) {
        srv.server().Get(path, [=, this](const httplib::Request&, httplib::Response& r) {
            {
                std::lock_guard<std::mutex> lock(mu);
                hits.push_back(path);
            }
            // status picks the kind of redirect; the tests below use 301, 302 and 307.
            r.set_redirect(to, status);
        });
    }
    void Start() {
        // One request per connection, so the server stops without waiting out idle ones.
        srv.server().set_keep_alive_max_count(1);
        srv.Start();
        // The host includes the port, just as the cache names and fetch URLs keep it.
        host = "127.0.0.1:" + std::to_string(srv.port());
        // The cache folder is created before the store is pointed at it.
        std::filesystem::create_directories(dir);
        store.storageDir = dir;
        // Every callback must come from this store; the path it passes is the cache file name, or
        // empty when no icon was found.
        store.onFavicon = [this](TFaviconStorage* s, const std::string& path) {
            EXPECT_EQ(s, &store);
            events.push_back(path);
        };
    }
    bool WaitEvents(size_t n) {
        // Pumps the event loop until n events have arrived; the result tells whether they did
        // before PumpUntil gave up.
        return test::PumpUntil([&] { return events.size() >= n; });
    }
    std::vector<std::string> Hits() {
        std::lock_guard<std::mutex> lock(mu);
        return hits;
    }
    std::string Name(const std::string& href) { return FaviconCacheName(href, "http", host); }
    // Decodes the named cache file as an icon and fails the test if it does not read.
    TImage32 Cached(const std::string& name) {
        TImage32 img;
        EXPECT_TRUE(DecodeIco(test::ReadFile(dir + "/" + name), img)) << name;
        return img;
    }
};

TEST_F(FaviconStoreTest, EachAcceptedContentTypeEndsAsASixteenPixelIconFile) {
    // 20×20, so every body must be scaled to reach the 16-pixel file.
    TImage32 red = Solid(20, 20, 0xFF0000FF);
    std::vector<GifColorType> map = {{255, 0, 0}, {0, 0, 0}};
    // One 20×20 frame of index 0, which the map makes red.
    const std::string gif =
        WriteGif(20, 20, map, {{0, 0, 20, 20, std::vector<uint8_t>(400, 0), -1, {}, false}});
    const std::string ico = EncodeIcon32(Solid(16, 16, 0xFF0000FF));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"image/png", WritePng(red)},
        {"image/jpeg", EncodeWithPixbuf(red, "jpeg")},
        {"image/gif", gif},
        {"image/vnd.microsoft.icon", ico},
        {"image/x-icon", ico},
        {"image/ico", ico},
        {"image/icon", ico},
        {"text/plain", ico},
        {"text/plain; charset=utf-8", ico},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        Serve("/i" + std::to_string(i), 200, cases[i].first, cases[i].second);
    Start();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        const std::string href = "/i" + std::to_string(i);
        // Loads run one at a time, each waiting for its event, so events[i] belongs to case i.
        store.load(href, "http", host);
        ASSERT_TRUE(WaitEvents(i + 1));
        EXPECT_EQ(events[i], Name(href));
        EXPECT_EQ(store.lastError(), "");
        TImage32 img = Cached(Name(href));
        EXPECT_EQ(img.width, 16);
        EXPECT_EQ(img.height, 16);
        const V p = Px(img, 8, 8);
        // Near rather than equal, because of the lossy JPEG and the scaling.
        EXPECT_NEAR(p[0], 255, 3);
        EXPECT_NEAR(p[1], 0, 3);
        EXPECT_EQ(p[3], 255);
    }
    EXPECT_EQ(Hits().size(), cases.size()); // no fall-back was needed
}

TEST_F(FaviconStoreTest, FailuresOfADeclaredIconFallBackToTheSiteIcon) {
    const std::string png = WritePng(Solid(16, 16, 0x0000FFFF));
    // The charset parameter makes this image/png answer unacceptable, as in the decoder test.
    Serve("/params.png", 200, "image/png; charset=binary", png);
    Serve("/real.png", 200, "image/png", png);
    // A 302 is not followed: the hits below show only the href and then /favicon.ico, never
    // /real.png.
    Redirect("/found.png", "/real.png", 302);
    Serve("/missing.png", 404, "text/html", "no");
    Serve("/garbage.png", 200, "image/png", "not a png at all");
    Serve("/favicon.ico", 200, "image/x-icon", EncodeIcon32(Solid(16, 16, 0x00FF00FF)));
    Start();
    const std::string site = FaviconCacheName("", "http", host);
    int n = 0;
    for (const char* href : {"/params.png", "/found.png", "/missing.png", "/garbage.png"}) {
        SCOPED_TRACE(href);
        // The site icon is deleted before each case, so the fall-back must fetch it again instead
        // of answering from the cache.
        std::filesystem::remove(dir + "/" + site);
        hits.clear();
        store.load(href, "http", host);
        ASSERT_TRUE(WaitEvents(++n));
        EXPECT_EQ(events.back(), site);
        EXPECT_EQ(Hits(), (std::vector<std::string>{href, "/favicon.ico"}));
        // The failed href leaves no file under its own name; only the site icon's name gets one.
        EXPECT_FALSE(std::filesystem::exists(dir + "/" + Name(href)));
        EXPECT_EQ(Px(Cached(site), 3, 3), (V{0, 255, 0, 255}));
    }
}

TEST_F(FaviconStoreTest, MovedIconsAreFollowedUnderTheDeclaredName) {
    const std::string png = WritePng(Solid(16, 16, 0x0000FFFF));
    Serve("/real.png", 200, "image/png", png);
    Redirect("/perm.png", "/real.png", 301);
    // An absolute Location as well as a relative one.
    srv.server().Get("/temp.png", [this](const httplib::Request&, httplib::Response& r) {
        {
            std::lock_guard<std::mutex> lock(mu);
            hits.push_back("/temp.png");
        }
        // An absolute Location built from the server's own URL, where Redirect gives only a path.
        r.set_redirect(srv.url("/real.png"), 307);
    });
    Redirect("/loop.png", "/loop.png", 301);
    Serve("/favicon.ico", 404, "text/plain", "");
    Start();
    for (const char* href : {"/perm.png", "/temp.png"}) {
        hits.clear();
        store.load(href, "http", host);
        ASSERT_TRUE(WaitEvents(events.size() + 1));
        EXPECT_EQ(events.back(), Name(href));
        // Each load asks for the href and then the target, but the event and the cache name use
        // the href as declared.
        EXPECT_EQ(Hits(), (std::vector<std::string>{href, "/real.png"}));
    }
    // A redirect loop ends; the site has no icon either.
    store.load("/loop.png", "http", host);
    // Third event: the loop and then the site's 404 leave an empty path.
    ASSERT_TRUE(WaitEvents(3));
    EXPECT_EQ(events.back(), "");
}

TEST_F(FaviconStoreTest, NoIconAnywhereReportsAnEmptyPathAndLeavesNoFile) {
    Serve("/favicon.ico", 404, "text/html", "not found");
    Start();
    store.load("/nothing.png", "http", host);
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(events[0], "");
    // lastError holds the status text of a failed request.
    EXPECT_EQ(store.lastError(), "HTTP status 404");
    // Nothing was cached, so the folder stays empty.
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    // A site that refuses connections ends the same way.
    TFaviconStorage other;
    std::string path = "unset";
    other.storageDir = dir;
    other.onFavicon = [&](TFaviconStorage*, const std::string& p) { path = p; };
    // loadDef asks only for the site's default icon; ClosedPort gives a port with no listener.
    other.loadDef("http", "127.0.0.1:" + std::to_string(test::ClosedPort()));
    ASSERT_TRUE(test::PumpUntil([&] { return path != "unset"; }));
    EXPECT_EQ(path, "");
}

TEST_F(FaviconStoreTest, ACachedIconIsAnsweredAtOnceWithoutNetwork) {
    Serve("/favicon.ico", 200, "image/x-icon", EncodeIcon32(Solid(16, 16, 0x00FF00FF)));
    Start();
    // A cache file under the href's name, whose content is never decoded here.
    test::WriteFile(dir + "/" + Name("/cached.png"), "anything");
    store.load("/cached.png", "http", host);
    // The event is delivered inside load itself, with no pumping.
    ASSERT_EQ(events.size(), 1u); // before the loop ran at all
    EXPECT_EQ(events[0], Name("/cached.png"));
    test::PumpFor(200ms);
    // No request reached the server, not even one for the site icon.
    EXPECT_TRUE(Hits().empty());
    EXPECT_EQ(test::ReadFile(dir + "/" + Name("/cached.png")), "anything"); // never refreshed
}

TEST_F(FaviconStoreTest, IdenticalRequestsAreIgnoredAndANewOneAbortsTheRunningOne) {
    const std::string blue = WritePng(Solid(16, 16, 0x0000FFFF));
    const std::string red = WritePng(Solid(16, 16, 0xFF0000FF));
    Serve("/slow.png", 200, "image/png", blue, 600ms);
    Serve("/fast.png", 200, "image/png", red);
    Serve("/favicon.ico", 200, "image/png", red);
    Start();
    store.load("/fast.png", "http", host);
    // The same href again while the first is running adds no request and no event.
    store.load("/fast.png", "http", host);
    ASSERT_TRUE(WaitEvents(1));
    store.load("/fast.png", "http", host); // even once it is cached
    test::PumpFor(100ms);
    EXPECT_EQ(events.size(), 1u);
    // One hit in all for three identical loads.
    EXPECT_EQ(Hits().size(), 1u);

    // The same site's default icon is a different request; asked twice, fetched once.
    store.loadDef("http", host);
    // The second identical loadDef is dropped, like the repeated load.
    store.loadDef("http", host);
    ASSERT_TRUE(WaitEvents(2));
    test::PumpFor(100ms);
    // One event for the href's name and one for the site name, so loadDef is counted apart from
    // load.
    EXPECT_EQ(events, (std::vector<std::string>{Name("/fast.png"), Name("")}));

    // The slow answer never arrives once the tab has moved on, whether the
    // next icon comes from the cache or from the network.
    for (const std::string next : {"/fast.png", "/fast.png?v=2"}) {
        SCOPED_TRACE(next);
        events.clear();
        // The slow answer takes 600 ms, so after 100 ms it is still pending when the next load
        // arrives.
        store.load("/slow.png", "http", host);
        test::PumpFor(100ms);
        store.load(next, "http", host);
        // Long enough for the slow reply to have come back, had it not been dropped.
        test::PumpFor(1200ms);
        EXPECT_EQ(events, (std::vector<std::string>{Name(next)}));
        // The aborted fetch writes no cache file.
        EXPECT_FALSE(std::filesystem::exists(dir + "/" + Name("/slow.png")));
    }
}

TEST_F(FaviconStoreTest, SiteNamesThatLeaveTheCacheFolderAreRefused) {
    Start();
    for (const std::string& bad : {std::string("../../etc"), std::string("a/b"), std::string()}) {
        // A host that climbs out of the folder, holds a slash, or is empty is refused at once,
        // with an empty path and no pumping.
        store.loadDef("http", bad);
        ASSERT_EQ(events.size(), 1u) << bad;
        EXPECT_EQ(events[0], "");
        events.clear();
    }
    // Pages on other schemes never make the store read anything but the web.
    store.load("/etc/passwd", "file", "localhost");
    // For the file scheme the answer is empty too, and nothing lands in the cache.
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ(events[0], "");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}
