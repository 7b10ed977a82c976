// The open-tabs and trash store: trash limit, moves between the lists, history.jso reading and
// writing.
#include "browser/history.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>

#include "support/test_support.h"

using namespace zrv;

namespace {

THistoryItem Tab(const std::string& title) {
    return {title, "http://site/" + title, "", false};
}

// Comma-joined trash titles from index 0 up; an empty trash gives "".
std::string TrashTitles(const TZrvHistory& h) {
    std::string out;
    for (int i = 0; i < h.countTrash(); ++i)
        out += (i ? "," : "") + h.getTrash(i).title;
    return out;
}

std::string TabTitles(const TZrvHistory& h) {
    std::string out;
    for (int i = 0; i < h.countTab(); ++i)
        out += (i ? "," : "") + h.getTab(i).title;
    return out;
}

// `n` tab objects named <prefix>1..<prefix>n.
std::string TabArray(const std::string& prefix, int n) {
    Json a = Json::array();
    for (int i = 1; i <= n; ++i)
        a.push_back({{"title", prefix + std::to_string(i)},
                     {"url", "u"},
                     {"favicon", ""},
                     {"pinned", false}});
    return a.dump();
}

// Each Fixture has its own temporary home, so the history file starts absent, and every store
// opened here counts its trash notifications into modified.
struct Fixture {
    test::TempHome home;
    std::string path = home.file("history.jso");
    int modified = 0;

    std::unique_ptr<TZrvHistory> Open(int limit = 10) {
        auto h = std::make_unique<TZrvHistory>(path, limit);
        h->onTrashModify = [this](TZrvHistory*) { ++modified; };
        return h;
    }
};

} // namespace

// The trash holds 10 items, so the eleventh close drops the oldest, t1. The notification fires
// once per close, including the one that dropped an item, while adding tabs fires nothing.
TEST(History, ElevenClosedTabsKeepTheTenMostRecent) {
    Fixture f;
    auto h = f.Open();
    for (int i = 1; i <= 11; ++i)
        h->addTab(Tab("t" + std::to_string(i)));
    EXPECT_EQ(f.modified, 0); // adding tabs is no trash change
    for (int i = 0; i < 11; ++i)
        h->moveToTrash(0);
    EXPECT_EQ(h->countTab(), 0);
    EXPECT_EQ(TrashTitles(*h), "t2,t3,t4,t5,t6,t7,t8,t9,t10,t11");
    EXPECT_EQ(f.modified, 11);
}

// Loading keeps the last limit items of the file's trash, so 15 items with a limit of 10 lose x1
// to x5, and a limit of 0 keeps none; the tab list is never trimmed.
TEST(History, LoadingTrimsTheTrashToItsLimit) {
    struct Case {
        int inFile, limit;
        const char* trash;
    } cases[] = {
        {15, 10, "x6,x7,x8,x9,x10,x11,x12,x13,x14,x15"},
        {11, 10, "x2,x3,x4,x5,x6,x7,x8,x9,x10,x11"},
        {10, 10, "x1,x2,x3,x4,x5,x6,x7,x8,x9,x10"},
        {3, 10, "x1,x2,x3"},
        {3, 1, "x3"},
        {3, 0, ""},
    };
    for (const auto& c : cases) {
        Fixture f;
        test::WriteFile(f.path, R"({"tabs":)" + TabArray("t", 2) + R"(,"trash":)" +
                                    TabArray("x", c.inFile) + "}");
        auto h = f.Open(c.limit);
        EXPECT_EQ(TrashTitles(*h), c.trash) << c.inFile << " in file, limit " << c.limit;
        EXPECT_EQ(TabTitles(*h), "t1,t2");
    }
}

// The setup closes index 3 twice, first x and then y, which slides into its place, so every case
// starts from tabs a,b,c and trash x,y. An out-of-range index changes nothing and notifies
// nothing, clearTabs never notifies, and clearTrash notifies even when the trash is already empty.
// A reopened item goes to the end of the tabs, so reopening index 1 and then index 0 gives
// a,b,c,y,x.
TEST(History, MovesBetweenTheListsAndTheirNotifications) {
    using Op = std::function<void(TZrvHistory&)>;
    struct Case {
        const char* what;
        Op op;
        const char* tabs;
        const char* trash;
        int events;
    } cases[] = {
        {"close middle", [](TZrvHistory& h) { h.moveToTrash(1); }, "a,c", "x,y,b", 1},
        {"close last", [](TZrvHistory& h) { h.moveToTrash(2); }, "a,b", "x,y,c", 1},
        {"close past end", [](TZrvHistory& h) { h.moveToTrash(3); }, "a,b,c", "x,y", 0},
        {"close negative", [](TZrvHistory& h) { h.moveToTrash(-1); }, "a,b,c", "x,y", 0},
        {"reopen oldest", [](TZrvHistory& h) { h.moveFromTrash(0); }, "a,b,c,x", "y", 1},
        {"reopen past end", [](TZrvHistory& h) { h.moveFromTrash(2); }, "a,b,c", "x,y", 0},
        {"reopen negative", [](TZrvHistory& h) { h.moveFromTrash(-1); }, "a,b,c", "x,y", 0},
        {"clear tabs", [](TZrvHistory& h) { h.clearTabs(); }, "", "x,y", 0},
        {"clear trash", [](TZrvHistory& h) { h.clearTrash(); }, "a,b,c", "", 1},
        {"clear trash twice",
         [](TZrvHistory& h) {
             h.clearTrash();
             h.clearTrash();
         },
         "a,b,c", "", 2},
        {"reopen both",
         [](TZrvHistory& h) {
             h.moveFromTrash(1);
             h.moveFromTrash(0);
         },
         "a,b,c,y,x", "", 2},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto h = f.Open();
        for (const char* t : {"a", "b", "c", "x", "y"})
            h->addTab(Tab(t));
        h->moveToTrash(3);
        h->moveToTrash(3);
        f.modified = 0;
        c.op(*h);
        EXPECT_EQ(TabTitles(*h), c.tabs) << c.what;
        EXPECT_EQ(TrashTitles(*h), c.trash) << c.what;
        EXPECT_EQ(f.modified, c.events) << c.what;
    }
}

// Title, address, favicon and the pinned flag all survive both moves unchanged.
TEST(History, MovedItemsKeepEveryField) {
    Fixture f;
    auto h = f.Open();
    THistoryItem odd{"Заголовок", "http://vk.com/id1", "http://vk.com/favicon.ico", true};
    h->addTab(odd);
    h->moveToTrash(0);
    EXPECT_EQ(h->getTrash(0), odd);
    h->moveFromTrash(0);
    EXPECT_EQ(h->getTab(0), odd);
}

TEST(History, CyrillicRoundTripThroughAnAsciiFile) {
    Fixture f;
    const THistoryItem tab{"Моя страница ВКонтакте", "http://vk.com/search?q=музыка", "", false};
    const THistoryItem closed{"Закрытая 🎵", "http://vk.com/audio", "", false};
    {
        auto h = f.Open();
        h->addTab(tab);
        h->addTab(closed);
        h->moveToTrash(1);
    }
    std::string disk = test::ReadFile(f.path);
    for (unsigned char c : disk)
        ASSERT_LT(c, 0x80) << disk;
    EXPECT_NE(disk.find(R"(\u041c\u043e\u044f)"), std::string::npos) << disk; // "Моя"
    EXPECT_NE(disk.find(R"(\ud83c\udfb5)"), std::string::npos) << disk;
    EXPECT_EQ(disk.find('\n'), std::string::npos);

    auto h = f.Open();
    ASSERT_EQ(h->countTab(), 1);
    ASSERT_EQ(h->countTrash(), 1);
    EXPECT_EQ(h->getTab(0), tab);
    EXPECT_EQ(h->getTrash(0), closed);
}

// A cleared trash is written as an empty array rather than left out, and clearing the tabs writes
// an empty tabs array.
TEST(History, ExitWithClearedTrashWritesEmptyArrays) {
    Fixture f;
    {
        auto h = f.Open();
        h->addTab(Tab("a"));
        h->addTab(Tab("b"));
        h->moveToTrash(0);
        h->clearTrash(); // what the tab manager does with ClearTrash at its default
    }
    auto written = ParseJsonLenient(test::ReadFile(f.path));
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, Json::parse(R"({"tabs":[{"title":"b","url":"http://site/b",
                                         "favicon":"","pinned":false}],"trash":[]})"));
    {
        auto h = f.Open();
        h->clearTabs();
    }
    EXPECT_EQ(*ParseJsonLenient(test::ReadFile(f.path)), Json::parse(R"({"tabs":[],"trash":[]})"));
}

// Destruction empties the trash and notifies, with countTrash already 0, yet reopening still finds
// "a", so the file is written before the trash is emptied.
TEST(History, DestroyingTheStoreEmptiesTheTrashWithANotification) {
    Fixture f;
    auto h = f.Open();
    h->addTab(Tab("a"));
    h->moveToTrash(0);
    int trashSeen = -1;
    h->onTrashModify = [&](TZrvHistory* s) { trashSeen = s->countTrash(); };
    h.reset();
    EXPECT_EQ(trashSeen, 0);
    EXPECT_EQ(TrashTitles(*f.Open()), "a"); // written before it was freed
}

// No file or {} gives empty lists; fields of the wrong type are ignored; comments and trailing
// commas are accepted; elements that are not objects are skipped; numbers and booleans become
// title text. So the tabs array yields "1.5" and an untitled item, hence "1.5,". A file whose top
// level is not an object, or that does not parse, is copied byte for byte to a .bad file and the
// store starts empty. Every case must still save a new tab afterwards.
TEST(History, LoadingIsLenientAndSetsAsideWhatItCannotUse) {
    struct Case {
        const char* file; // nullptr: no file
        const char* tabs;
        const char* trash;
        bool setAside;
    } cases[] = {
        {nullptr, "", "", false},
        {"{}", "", "", false},
        {R"({"tabs":[{"title":"a"}]})", "a", "", false},
        {R"({"trash":[{"title":"z"}],"tabs":5})", "", "z", false},
        // comments, trailing commas, numbers as text, elements that are not objects
        {"{\"tabs\":[{\"title\":1.5}, 7, \"s\", null, [], {\"url\":\"u\"},], // saved\n"
         "\"trash\":[{\"title\":true},]}",
         "1.5,", "true", false},
        {R"([{"title":"a"}])", "", "", true},
        {"42", "", "", true},
        {R"({"tabs":[{"title":"a"})", "", "", true},
        {"\xd0\x9f\xd1", "", "", true},
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.file) test::WriteFile(f.path, c.file);
        auto h = f.Open();
        const char* what = c.file ? c.file : "(no file)";
        EXPECT_EQ(TabTitles(*h), c.tabs) << what;
        EXPECT_EQ(TrashTitles(*h), c.trash) << what;
        EXPECT_EQ(std::filesystem::exists(f.path + ".bad"), c.setAside) << what;
        h->addTab(Tab("new"));
        h.reset();
        EXPECT_EQ(TabTitles(*f.Open()), std::string(c.tabs) + (*c.tabs ? ",new" : "new")) << what;
        if (c.setAside) {
            EXPECT_EQ(test::ReadFile(f.path + ".bad"), c.file) << what;
        }
    }
}

// A pinned value of true or 1 reads as pinned, while "yes" does not; a missing url reads as an
// empty string.
TEST(History, FileValuesForFaviconAndPinnedAreRead) {
    Fixture f;
    test::WriteFile(f.path,
                    R"({"tabs":[{"title":"a","url":"u","favicon":"http://i/f.png","pinned":true},
                               {"title":"b","url":"v","pinned":1},{"title":"c","pinned":"yes"}]})");
    auto h = f.Open();
    ASSERT_EQ(h->countTab(), 3);
    EXPECT_EQ(h->getTab(0), (THistoryItem{"a", "u", "http://i/f.png", true}));
    EXPECT_TRUE(h->getTab(1).pinned);
    EXPECT_FALSE(h->getTab(2).pinned);
    EXPECT_EQ(h->getTab(2).url, "");
}

TEST(History, FailedWriteKeepsThePreviousFile) {
    Fixture f;
    {
        auto h = f.Open();
        h->addTab(Tab("a"));
    }
    const std::string before = test::ReadFile(f.path);
    auto h = f.Open();
    for (int i = 0; i < 20; ++i)
        h->addTab(Tab("Вкладка " + std::to_string(i)));
    // A file-size limit below the new file's size makes the write fail even for root.
    auto old = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // The limit equals the old file's size, and twenty more tabs make the new text longer, so
    // writing it must fail.
    small.rlim_cur = before.size();
    setrlimit(RLIMIT_FSIZE, &small);
    bool ok = h->flush();
    // The store is destroyed while the limit still holds, so its write on destruction fails as
    // well and cannot replace the old file.
    h.reset();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);

    EXPECT_FALSE(ok);
    EXPECT_EQ(test::ReadFile(f.path), before);
    // Exactly one file remains in the home folder, so the failed write left no partial file next
    // to history.jso.
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(f.home.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

// Setting the tabs the file already holds, a title that changes and changes back, and clearing an
// already empty trash leave the hand-formatted file untouched after 2.5 seconds. A real change, by
// contrast, reaches the file within 4 seconds while the store is still open; after it the tabs are
// b and the trash holds a.
TEST(History, ChangesReachTheFileSoonAndAnUnchangedListIsNotRewritten) {
    using namespace std::chrono_literals;
    test::TempHome home;
    const std::string path = home.file("history.jso");
    // Not the form we write, so a rewrite would show.
    const std::string text = "{ \"tabs\": [ {\"title\": \"a\", \"url\": \"http://site/a\"} ],"
                             " \"trash\": [] }";
    test::WriteFile(path, text);
    TZrvHistory h(path, 10);
    // The tab manager sets the same tabs again and again as pages report
    // their addresses; a title that goes and comes back changes nothing either.
    h.setTabs({{"Загрузка...", "http://site/a", "", false}});
    h.setTabs({{"a", "http://site/a", "", false}});
    h.clearTrash();
    test::PumpFor(2500ms);
    EXPECT_EQ(test::ReadFile(path), text);

    h.addTab(Tab("b"));
    h.moveToTrash(0);
    ASSERT_TRUE(test::PumpUntil([&] { return test::ReadFile(path) != text; }, 4s))
        << "the change waited for the exit";
    TZrvHistory again(path, 10);
    EXPECT_EQ(TabTitles(again), "b");
    EXPECT_EQ(TrashTitles(again), "a");
}
