// The banner list: loading, the no-repeat choice, lazy pictures, and the shipped banners.
#include "ui/adv_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/test_support.h"

using namespace zrv;

namespace {

// A JPEG whose width tells the banners apart.
std::string Jpeg(int width) {
    // The picture is four pixels high and only its width varies, so a reader can tell banners
    // apart by width alone; the fill colour is never checked.
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, 4);
    gdk_pixbuf_fill(pb, 0x336699ff);
    gchar* buf = nullptr;
    gsize len = 0;
    // The JPEG bytes go into a buffer that GLib allocates for the caller, so they are copied into
    // the string and the buffer is then released with g_free.
    gdk_pixbuf_save_to_buffer(pb, &buf, &len, "jpeg", nullptr, nullptr);
    g_object_unref(pb);
    std::string bytes(buf, len);
    g_free(buf);
    return bytes;
}

// A banner folder with n banners "b<i>" (picture width 10 + i, url "u<i>")
// and a manager that records what it is asked to show.
struct Banners {
    explicit Banners(int n) {
        std::string list = "[";
        for (int i = 0; i < n; ++i) {
            // The comma goes only before entries after the first, so n = 2 gives
            // [{"name":"b0","url":"u0"},{"name":"b1","url":"u1"}].
            list += std::string(i ? "," : "") + R"({"name":"b)" + std::to_string(i) +
                    R"(","url":"u)" + std::to_string(i) + R"("})";
            // Banner i gets a picture 10 + i pixels wide, so the handler recovers i as the width
            // minus 10; for b3 that is 13 - 10 = 3.
            test::WriteFile(home.file("adv/b" + std::to_string(i) + ".jpg"), Jpeg(10 + i));
        }
        test::WriteFile(list_path(), list + "]");
        // The handler is set before LoadFromFile. It records the banner index and also the pixbuf
        // pointer, so a test can tell a reused picture from a freshly loaded one.
        mgr.onImageReady = [this](TAdvManager* sender, GdkPixbuf* image) {
            EXPECT_EQ(sender, &mgr);
            shown.push_back(gdk_pixbuf_get_width(image) - 10);
            images.push_back(image);
        };
        mgr.LoadFromFile(list_path());
    }
    std::string list_path() const { return home.file("adv/default.jso"); }

    test::TempHome home;
    TAdvManager mgr;
    std::vector<int> shown;
    std::vector<GdkPixbuf*> images;
};

} // namespace

TEST(AdvManager, TwoBannersAlternate) {
    Banners b(2);
    EXPECT_EQ(b.mgr.count(), 2);
    // After loading and before the first nextImage no banner is current, so the address is empty.
    EXPECT_EQ(b.mgr.getCurrentUrl(), ""); // nothing shown yet
    for (int i = 0; i < 10; ++i)
        b.mgr.nextImage();
    ASSERT_EQ(b.shown.size(), 10u);
    // With two banners the last one is excluded from the first pick, which leaves only index 0.
    EXPECT_EQ(b.shown[0], 0); // the first choice is never the last banner
    // No banner may follow itself, so with two banners the sequence has to alternate 0, 1, 0, 1
    // and so on.
    for (size_t i = 1; i < b.shown.size(); ++i)
        EXPECT_NE(b.shown[i], b.shown[i - 1]);
    EXPECT_EQ(b.mgr.getCurrentUrl(), "u" + std::to_string(b.shown.back()));
}

TEST(AdvManager, OneBannerIsShownEveryTimeFromItsSlot) {
    Banners b(1);
    b.mgr.nextImage();
    // The picture stays in its slot: deleting the file changes nothing.
    std::filesystem::remove(b.home.file("adv/b0.jpg"));
    // The second and third calls still show the banner after its file is gone, so the picture must
    // come from what the first call loaded.
    b.mgr.nextImage();
    b.mgr.nextImage();
    // With a single banner the no-repeat rule cannot apply, so the same banner is shown on every
    // call.
    EXPECT_EQ(b.shown, (std::vector<int>{0, 0, 0}));
    // The first and third events hand over the same pixbuf pointer, not a newly decoded picture.
    EXPECT_EQ(b.images[0], b.images[2]);
    EXPECT_EQ(b.mgr.getCurrentUrl(), "u0");
}

TEST(AdvManager, ChoiceNeverRepeatsAndReachesEveryBanner) {
    Banners b(4);
    for (int i = 0; i < 400; ++i)
        b.mgr.nextImage();
    std::set<int> seen(b.shown.begin(), b.shown.end());
    // Over 400 picks every one of the four banners must turn up at least once.
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3}));
    for (size_t i = 1; i < b.shown.size(); ++i)
        ASSERT_NE(b.shown[i], b.shown[i - 1]) << i;

    // Right after loading, no banner is on show, and the last one is never first.
    std::set<int> firsts;
    for (int i = 0; i < 200; ++i) {
        // Reloading the list clears the current banner, so the first pick after each load has no
        // previous banner to avoid, but it still leaves out the last index, 3.
        b.mgr.LoadFromFile(b.list_path());
        b.mgr.nextImage();
        firsts.insert(b.mgr.currentIndex());
    }
    // Over 200 reloads the first pick must land on each of 0, 1 and 2, and never on 3.
    EXPECT_EQ(firsts, (std::set<int>{0, 1, 2}));
}

TEST(AdvManager, BadListsAndPicturesShowNothing) {
    test::TempHome home;
    TAdvManager mgr;
    int events = 0;
    // No case may raise a single event, so one shared counter is enough.
    mgr.onImageReady = [&](TAdvManager*, GdkPixbuf*) { ++events; };

    // Each case gives the list text, whether loadedData() should report success, and how many
    // entries count() should report.
    struct Case {
        const char* list;
        bool loaded;
        int count;
    } cases[] = {
        {"", false, 0}, // no file at all (written below only when not empty)
        {"{\"name\":\"x\"}", false, 0},
        {"[{\"name\":\"b\",", false, 0},
        {"[]", true, 0},
        {R"([{"name":"missing","url":"u0"}])", true, 1},
        {R"([{"url":"u0"}])", true, 1},
        {R"(["text", 5])", true, 2},
        {R"([{"name":"../outside","url":"u0"}])", true, 1},
        {R"([{"name":"notjpeg","url":"u0"}])", true, 1},
    };
    // A real JPEG sits one folder above adv, so the "../outside" case can fail only because the
    // name is refused, not because the file is missing.
    test::WriteFile(home.file("outside.jpg"), Jpeg(20));
    // This file has the .jpg extension but plain text inside, so decoding it fails.
    test::WriteFile(home.file("adv/notjpeg.jpg"), "plain text");
    for (const auto& c : cases) {
        std::string path = home.file("adv/default.jso");
        // The file is removed before every case so that the no-file case does not read what an
        // earlier case wrote.
        std::filesystem::remove(path);
        if (*c.list) test::WriteFile(path, c.list);
        mgr.LoadFromFile(path);
        EXPECT_EQ(mgr.loadedData(), c.loaded) << c.list;
        EXPECT_EQ(mgr.count(), c.count) << c.list;
        for (int i = 0; i < 3; ++i)
            mgr.nextImage();
        EXPECT_EQ(events, 0) << c.list;
        // The address is checked only for lists with no entries; lists that have entries leave it
        // unchecked.
        if (c.count == 0) {
            EXPECT_EQ(mgr.getCurrentUrl(), "") << c.list;
        }
    }
}

TEST(AdvManager, ShippedBannersLoad) {
    test::TempHome home;
    TAdvManager mgr;
    std::vector<std::pair<int, int>> sizes;
    mgr.onImageReady = [&](TAdvManager*, GdkPixbuf* image) {
        sizes.emplace_back(gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image));
    };
    // The shipped list is read from the run folder, not from a copy in the temporary home.
    mgr.LoadFromFile(std::string(ZRV_RUN_DIR) + "/data/adv/default.jso");
    ASSERT_GE(mgr.count(), 2);
    std::set<std::string> urls;
    for (int i = 0; i < 60; ++i) {
        mgr.nextImage();
        urls.insert(mgr.getCurrentUrl());
    }
    // Each shipped banner must have been shown at least once over the 60 picks, and each must
    // carry its own distinct address.
    EXPECT_EQ(static_cast<int>(urls.size()), mgr.count());
    EXPECT_EQ(urls.count(""), 0u);
    ASSERT_EQ(sizes.size(), 60u);
    // Every shipped picture is 240 pixels wide and 400 high.
    for (auto s : sizes)
        EXPECT_EQ(s, std::make_pair(240, 400));
}
