// The bookmark store: list operations and their events, bookmarks.jso reading and writing.
#include "fastdial/bookmarks.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>

#include "support/test_support.h"

using namespace zrv;

namespace {

// B carries both a Cyrillic title and a favicon, so tests that use it check that non-ASCII text
// and the third field survive moves and saving.
const TBookmark A{"Alpha", "http://a/", ""};
const TBookmark B{"Бета", "http://b/", "http://b/favicon.ico"};
const TBookmark C{"Gamma", "http://c/", ""};

// The store's titles in order, e.g. "Alpha,Бета,Gamma".
std::string Titles(const TBMStorage& s) {
    // Builds the comma list by index through count() and getItem(), so it shows the order the
    // store reports, not the order of the adds.
    std::string out;
    for (int i = 0; i < s.count(); ++i)
        out += (i ? "," : "") + s.getItem(i).title;
    return out;
}

// True when every byte is below 0x80; UTF-8 writes each non-ASCII character with bytes of 0x80 and
// above, so one Cyrillic letter makes it false.
bool AllAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// A store on a file in the test's home, with its events written to `log`.
struct Fixture {
    test::TempHome home;
    // Built from home, which is declared before it, so the temporary folder exists when the path
    // is made; putting this member above home would read home before it is constructed.
    std::string path = home.file("bookmarks.jso");
    std::string log;
    std::unique_ptr<TBMStorage> store;

    std::unique_ptr<TBMStorage> Open() {
        auto s = std::make_unique<TBMStorage>(path);
        s->onAddBM = [this](TBMStorage*, const TBookmark& bm) { log += "add:" + bm.url + ";"; };
        s->onDelBM = [this](TBMStorage*, int i) { log += "del:" + std::to_string(i) + ";"; };
        return s;
    }
    void OpenWithABC() {
        store = Open();
        for (const auto& bm : {A, B, C})
            store->add(bm);
        // Drops the three add events of the setup, so each case sees only the events its own
        // operation fired.
        log.clear();
    }
};

} // namespace

// Indices outside 0..2 and a move onto the same place leave the order as it was and fire no event;
// only a delete in range logs 'del:i;'.
TEST(Bookmarks, MoveDeleteModifyOnThreeBookmarks) {
    using Op = std::function<void(TBMStorage&)>;
    const TBookmark X{"Икс", "http://x/", ""};
    struct Case {
        const char* what;
        Op op;
        const char* titles;
        const char* events;
    } cases[] = {
        {"move 0->2", [](TBMStorage& s) { s.move(0, 2); }, "Бета,Gamma,Alpha", ""},
        {"move 2->0", [](TBMStorage& s) { s.move(2, 0); }, "Gamma,Alpha,Бета", ""},
        {"move 0->1", [](TBMStorage& s) { s.move(0, 1); }, "Бета,Alpha,Gamma", ""},
        {"move 1->1", [](TBMStorage& s) { s.move(1, 1); }, "Alpha,Бета,Gamma", ""},
        {"move 1->3", [](TBMStorage& s) { s.move(1, 3); }, "Alpha,Бета,Gamma", ""},
        {"move -1->0", [](TBMStorage& s) { s.move(-1, 0); }, "Alpha,Бета,Gamma", ""},
        {"delete 1", [](TBMStorage& s) { s.Delete(1); }, "Alpha,Gamma", "del:1;"},
        {"delete 2", [](TBMStorage& s) { s.Delete(2); }, "Alpha,Бета", "del:2;"},
        {"delete 5", [](TBMStorage& s) { s.Delete(5); }, "Alpha,Бета,Gamma", ""},
        {"delete -1", [](TBMStorage& s) { s.Delete(-1); }, "Alpha,Бета,Gamma", ""},
        {"modify 1", [&](TBMStorage& s) { s.modify(1, X); }, "Alpha,Икс,Gamma", ""},
        {"modify 3", [&](TBMStorage& s) { s.modify(3, X); }, "Alpha,Бета,Gamma", ""},
        {"modify -1", [&](TBMStorage& s) { s.modify(-1, X); }, "Alpha,Бета,Gamma", ""},
    };
    for (const auto& c : cases) {
        // A fresh fixture per case, so every case starts from Alpha,Бета,Gamma and no earlier case
        // can leak into it.
        Fixture f;
        f.OpenWithABC();
        c.op(*f.store);
        EXPECT_EQ(Titles(*f.store), c.titles) << c.what;
        EXPECT_EQ(f.log, c.events) << c.what;
    }
}

TEST(Bookmarks, MovedAndModifiedBookmarksKeepAllTheirFields) {
    Fixture f;
    f.OpenWithABC();
    // Moving index 1 to 0 brings B to the front; comparing the whole bookmark checks that its
    // favicon travelled with it.
    f.store->move(1, 0);
    EXPECT_EQ(f.store->getItem(0), B);
    f.store->modify(0, {"t", "http://t/", ""});
    EXPECT_EQ(f.store->getItem(0), (TBookmark{"t", "http://t/", ""})); // favicon replaced too
}

TEST(Bookmarks, DuplicatesAreKeptAndFindUrlIsExact) {
    Fixture f;
    f.OpenWithABC();
    // Same URL as B, yet it is appended and still fires an add event, so duplicates are not
    // refused.
    f.store->add({"second B", B.url, ""});
    EXPECT_EQ(f.log, "add:http://b/;");
    EXPECT_EQ(f.store->count(), 4);
    // With two matches the lower index wins: B at 1 is found, not the copy at 3.
    EXPECT_EQ(f.store->findUrl(B.url), 1);
    // The comparison is exact: letter case and the trailing slash both count.
    EXPECT_EQ(f.store->findUrl("http://B/"), -1);
    EXPECT_EQ(f.store->findUrl("http://b"), -1);
    f.store->Delete(1);
    // After deleting index 1, the copy moves from 3 down to 2 and is now the first match.
    EXPECT_EQ(f.store->findUrl(B.url), 2);
    f.store->clear();
    EXPECT_EQ(f.store->count(), 0);
    EXPECT_EQ(f.store->findUrl(A.url), -1);
}

TEST(Bookmarks, CyrillicRoundTripThroughAnAsciiFile) {
    Fixture f;
    f.OpenWithABC();
    // Mixes Cyrillic, a character above U+FFFF and non-ASCII text inside the URL and the favicon,
    // so all three fields go through the escaping.
    f.store->add({"Музыка 🎵", "http://vk.com/audio?q=песня", "http://vk.com/ф.ico"});
    std::string ajax = f.store->getAJAX();
    // Destroying the store saves it, so the file is read only after this reset.
    f.store.reset(); // writes the file

    std::string disk = test::ReadFile(f.path);
    EXPECT_EQ(disk, ajax); // the page gets exactly what the file holds
    EXPECT_TRUE(AllAscii(disk)) << disk;
    EXPECT_NE(disk.find(R"(\u0411\u0435\u0442\u0430)"), std::string::npos) << disk; // "Бета"
    EXPECT_EQ(disk.find('\n'), std::string::npos);

    // Reopening on the same path must turn the escapes back into the original UTF-8 fields, in the
    // saved order.
    auto back = f.Open();
    ASSERT_EQ(back->count(), 4);
    EXPECT_EQ(back->getItem(0), A);
    EXPECT_EQ(back->getItem(1), B);
    EXPECT_EQ(back->getItem(2), C);
    EXPECT_EQ(back->getItem(3),
              (TBookmark{"Музыка 🎵", "http://vk.com/audio?q=песня", "http://vk.com/ф.ico"}));
}

TEST(Bookmarks, LoadingIsLenientAndSetsAsideWhatItCannotUse) {
    struct Case {
        const char* file; // nullptr: no file
        const char* titles;
        const char* urls;
        bool setAside;
    } cases[] = {
        {nullptr, "", "", false},
        {R"({"bookmarks":[]})", "", "", false},
        // comments, trailing commas, numbers and booleans as text, missing members, non-objects
        {"{\"bookmarks\":[{\"url\":\"u1\",\"title\":7,\"favicon\":true}, 3, \"x\", null,\n"
         " /* note */ {\"title\":\"only\"}, [1], {\"url\":\"u3\",\"title\":{}},],}",
         "7,only,", "u1,,u3", false},
        {R"({"other":1})", "", "", true},
        {R"({"bookmarks":{"0":{"url":"u"}}})", "", "", true},
        {R"([{"url":"u"}])", "", "", true},
        {R"("bookmarks")", "", "", true},
        {R"({"bookmarks":[{"url":"u")", "", "", true}, // cut short
        {"", "", "", true},
    };
    // Each case gets its own home, so a .bad copy from one case cannot be seen by the next.
    for (const auto& c : cases) {
        Fixture f;
        if (c.file) test::WriteFile(f.path, c.file);
        auto s = f.Open();
        std::string urls;
        for (int i = 0; i < s->count(); ++i)
            urls += (i ? "," : "") + s->getItem(i).url;
        const char* what = c.file ? c.file : "(no file)";
        // For the lenient file three entries survive: title 7 with u1, 'only' with no URL, and u3
        // whose object title becomes empty; 3, "x", null and [1] are skipped.
        EXPECT_EQ(Titles(*s), c.titles) << what;
        EXPECT_EQ(urls, c.urls) << what;
        // A file that does not parse, or parses without a bookmarks array, is copied aside to the
        // path plus '.bad'; a missing file or an empty array is not.
        EXPECT_EQ(std::filesystem::exists(f.path + ".bad"), c.setAside) << what;
        if (c.setAside) {
            // The copy holds the user's bytes unchanged, so nothing is lost when the store later
            // overwrites the original.
            EXPECT_EQ(test::ReadFile(f.path + ".bad"), c.file) << what;
        }
        // Adding A and then destroying the store forces a save, even when the load found nothing
        // usable.
        s->add(A);
        s.reset();
        // Whatever was read, exit leaves a clean file, and the user's old one beside it.
        auto again = f.Open();
        // The new file must load whatever state the old one was in, with A as its last entry.
        EXPECT_EQ(again->getItem(again->count() - 1), A) << what;
        if (c.setAside) {
            // Saving the new file leaves the copy that was set aside at open untouched.
            EXPECT_EQ(test::ReadFile(f.path + ".bad"), c.file) << what;
        }
    }
}

TEST(Bookmarks, FailedWriteKeepsThePreviousFile) {
    Fixture f;
    f.OpenWithABC();
    f.store.reset();
    const std::string before = test::ReadFile(f.path);
    ASSERT_FALSE(before.empty());

    f.store = f.Open();
    // The long URL makes the new content larger than the file on disk, so a size limit equal to
    // the old size blocks only this write.
    f.store->add({"Длинная закладка", "http://long.example/" + std::string(200, 'x'), ""});
    // A file-size limit below the new file's size makes the write fail even for root.
    auto old = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = before.size();
    setrlimit(RLIMIT_FSIZE, &small);
    bool ok = f.store->flush();
    // Destroyed while the limit still holds, so its save on exit fails too and cannot replace the
    // file either.
    f.store.reset();
    // The limit is restored before the signal handler, so the lowered limit is never in force
    // while SIGXFSZ is back at its default.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);

    EXPECT_FALSE(ok);
    // The old file survives byte for byte after both failed writes.
    EXPECT_EQ(test::ReadFile(f.path), before);
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(f.home.path()))
        ++files;
    EXPECT_EQ(files, 1); // no half-written temporaries left behind
}

TEST(Bookmarks, ThrowingListenerDoesNotUndoTheChange) {
    Fixture f;
    f.OpenWithABC();
    // Both listeners throw; EXPECT_NO_THROW below requires that nothing escapes Delete or add.
    f.store->onDelBM = [](TBMStorage*, int) { throw std::runtime_error("listener"); };
    f.store->onAddBM = [](TBMStorage*, const TBookmark&) { throw std::runtime_error("listener"); };
    EXPECT_NO_THROW(f.store->Delete(0));
    EXPECT_NO_THROW(f.store->add(A));
    // Alpha was deleted from the front and appended again at the end, so both changes took effect
    // despite the exceptions.
    EXPECT_EQ(Titles(*f.store), "Бета,Gamma,Alpha");
}

TEST(Bookmarks, ChangesReachTheFileSoonAndAnUnchangedStoreIsNotRewritten) {
    using namespace std::chrono_literals;
    test::TempHome home;
    const std::string path = home.file("bookmarks.jso");
    // Spaced unlike what the store writes, so any rewrite would change the bytes and be caught
    // below.
    const std::string text =
        "{ \"bookmarks\": [ {\"title\": \"Alpha\", \"url\": \"http://a/\"} ] }";
    test::WriteFile(path, text);
    {
        TBMStorage s(path);
        // Both calls leave the content as it was, so they must not count as changes.
        s.modify(0, A); // the same fields
        s.move(0, 0);
        // Gives the event loop 2.5 seconds in which a pending save could run before the store
        // closes.
        test::PumpFor(2500ms);
    }
    EXPECT_EQ(test::ReadFile(path), text) << "nothing changed, nothing written";

    TBMStorage s(path);
    // A real change; the store stays alive while the loop is pumped, so the file must change
    // before destruction.
    s.add(B);
    ASSERT_TRUE(test::PumpUntil([&] { return test::ReadFile(path) != text; }, 4s))
        << "the new bookmark waited for the exit";
    // A temporary store reads the saved file back, showing that the saved text loads as Alpha then
    // Бета.
    EXPECT_EQ(Titles(TBMStorage(path)), "Alpha,Бета");
}
