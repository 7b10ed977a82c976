// The tab icon list: fixed icons, favicon indices from 10 on, shared images, use counts.
#include "fastdial/favicon_list.h"

#include <gtest/gtest.h>

#include "fastdial/favicon_storage.h"
#include "support/test_support.h"

using namespace zrv;

namespace {

// Fills size×size pixels with one RGBA colour and encodes them with EncodeIcon32, giving the bytes
// of a 32-bit icon file like the ones the list reads.
std::string SolidIcon(int size, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    TImage32 img;
    img.width = img.height = size;
    for (int i = 0; i < size * size; ++i)
        img.rgba.insert(img.rgba.end(), {r, g, b, a});
    return EncodeIcon32(img);
}

// Reads four bytes at (x, y), so it assumes the pixbuf has an alpha channel; rows are stepped by
// the rowstride, which may be wider than width × 4.
std::vector<int> PixelAt(GdkPixbuf* pb, int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The whole pixel buffer as one string, so two images can be compared with one equality.
std::string Pixels(GdkPixbuf* pb) {
    return std::string(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(pb)),
                       gdk_pixbuf_get_byte_length(pb));
}

} // namespace

TEST(FaviconListFixed, TheProgramsTenIconsComeFirst) {
    // ZRV_SOURCE_DIR points at the source tree, so this reads the program's own icon folder.
    TFaviconList list(ZRV_SOURCE_DIR "/data/icons");
    ASSERT_EQ(list.imageCount(), 10);
    for (int i = 0; i < 10; ++i) {
        GdkPixbuf* pb = list.image(i);
        ASSERT_NE(pb, nullptr) << i;
        EXPECT_EQ(gdk_pixbuf_get_width(pb), 16);
        EXPECT_EQ(gdk_pixbuf_get_height(pb), 16);
        EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pb));
    }
    // The loading frames differ from one another (the spinner turns).
    for (int i = 3; i < 10; ++i)
        EXPECT_NE(Pixels(list.image(2)), Pixels(list.image(i))) << i;
    // Only the ten fixed slots exist before any favicon is loaded, so 10 and -1 are both out of
    // range.
    EXPECT_EQ(list.image(10), nullptr);
    EXPECT_EQ(list.image(-1), nullptr);
}

class FaviconListTest : public ::testing::Test {
protected:
    test::TempHome home;
    // Built on a folder that does not exist, so none of the fixed icons load.
    TFaviconList list{home.file("no-icons-here")};
    void SetUp() override {
        // Set after construction and before any getIcon call, which is when favicon files are
        // read.
        list.FaviconDir = home.file("favicons");
        test::WriteFile(list.FaviconDir + "/vk.com.https.ico", SolidIcon(16, 0, 0, 255, 255));
        test::WriteFile(list.FaviconDir + "/ya.ru.https.ico", SolidIcon(16, 255, 0, 0, 128));
        test::WriteFile(list.FaviconDir + "/big.http.ico", SolidIcon(32, 0, 255, 0, 255));
        // Present but not decodable, so the failure path is tested apart from a missing file.
        test::WriteFile(list.FaviconDir + "/broken.http.ico", "not an icon");
    }
};

TEST_F(FaviconListTest, MissingFixedIconsKeepTheirPlaces) {
    EXPECT_EQ(list.imageCount(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(list.image(i), nullptr);
    // Missing fixed icons still hold slots 0 to 9, so the first favicon still gets index 10.
    EXPECT_EQ(list.getIcon("vk.com.https.ico"), 10);
}

TEST_F(FaviconListTest, TabsOnOneSiteShareOneImageThatOutlivesThem) {
    EXPECT_EQ(list.getIcon("vk.com.https.ico"), 10);
    EXPECT_EQ(list.getIcon("vk.com.https.ico"), 10);
    // Two requests for one name share index 10 and count two users.
    EXPECT_EQ(list.getRefCou(10), 2);
    EXPECT_EQ(list.getIcon("ya.ru.https.ico"), 11);
    EXPECT_EQ(list.getRefCou(11), 1);
    EXPECT_EQ(list.imageCount(), 12);

    list.freeIconIdx(10);
    list.freeIcon("vk.com.https.ico");
    EXPECT_EQ(list.getRefCou(10), 0);
    list.freeIconIdx(10); // one release too many stays at zero
    EXPECT_EQ(list.getRefCou(10), 0);
    // At zero users the entry stays: the image count is unchanged and FindIcon still finds it.
    EXPECT_EQ(list.imageCount(), 12);
    EXPECT_EQ(list.FindIcon("vk.com.https.ico"), 10);

    // Reused, not loaded again, even after its file is gone.
    std::remove((list.FaviconDir + "/vk.com.https.ico").c_str());
    // The image is reused by name, so the deleted file is never read again, and the use count
    // climbs back to one.
    EXPECT_EQ(list.getIcon("vk.com.https.ico"), 10);
    EXPECT_EQ(list.getRefCou(10), 1);
    EXPECT_EQ(list.getRefCou(11), 1);
    EXPECT_EQ(list.imageCount(), 12);
}

TEST_F(FaviconListTest, FixedAndUnknownIndicesAreLeftAlone) {
    ASSERT_EQ(list.getIcon("vk.com.https.ico"), 10);
    // Fixed slots, a slot never loaded (11) and a negative index are all ignored.
    for (int idx : {0, 1, 9, 11, -3})
        list.freeIconIdx(idx);
    list.freeIcon("never-loaded.ico");
    EXPECT_EQ(list.getRefCou(10), 1);
    EXPECT_EQ(list.getRefCou(0), 0);
    EXPECT_EQ(list.getRefCou(9), 0);
    EXPECT_EQ(list.getRefCou(11), 0);
    // FindIcon answers 0 for a name it does not hold.
    EXPECT_EQ(list.FindIcon("never-loaded.ico"), 0);
    // Names are exact: case matters.
    EXPECT_EQ(list.FindIcon("VK.com.https.ico"), 0);
}

TEST_F(FaviconListTest, UnreadableFilesGiveThePageIconAndNoEntry) {
    // Both failures answer 0, the page icon, and add no entry, so the next successful load still
    // takes index 10.
    EXPECT_EQ(list.getIcon("broken.http.ico"), 0);
    EXPECT_EQ(list.getIcon("missing.http.ico"), 0);
    EXPECT_EQ(list.FindIcon("broken.http.ico"), 0);
    EXPECT_EQ(list.imageCount(), 10);
    EXPECT_EQ(list.getIcon("ya.ru.https.ico"), 10);
}

TEST_F(FaviconListTest, ImagesCarryTheFilesPixelsAtSixteenPixels) {
    GdkPixbuf* half = list.image(list.getIcon("ya.ru.https.ico"));
    ASSERT_NE(half, nullptr);
    // The colour channels come through unchanged beside alpha 128.
    EXPECT_EQ(PixelAt(half, 4, 9), (std::vector<int>{255, 0, 0, 128}));
    GdkPixbuf* big = list.image(list.getIcon("big.http.ico"));
    ASSERT_NE(big, nullptr);
    // The 32-pixel file is shrunk to 16 pixels, and its solid green stays exact at the far corner.
    EXPECT_EQ(gdk_pixbuf_get_width(big), 16);
    EXPECT_EQ(PixelAt(big, 15, 15), (std::vector<int>{0, 255, 0, 255}));
}
