// The update bar on screen: what a person sees in two states, the buttons, hiding and showing.
#include "update/update_bar_view.h"

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "browser/widget_shot.h"
#include "support/test_support.h"
#include "update/spawn_desktop.h"

namespace zrv {
namespace {

namespace fs = std::filesystem;

const std::string kPictures = std::string(ZRV_SOURCE_DIR) + "/data/update";

class UpdateBarViewTest : public ::testing::Test {
protected:
    test::TempHome home;
    std::unique_ptr<TZrvUpdater> updater;
    std::unique_ptr<Gtk::Window> win;
    TUpdateBar* bar = nullptr;
    int closes = 0, sites = 0;

    // The main window's arrangement: the bar above the pages. The first
    // check fails at once (nobody listens); `awaitCheck` lets it end first.
    void Build(bool awaitCheck = true) {
        fs::create_directories(home.file("updater"));
        updater = std::make_unique<TZrvUpdater>(
            TZrvVersion{2, 1, 0}, home.file("updater/"),
            "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/check",
            [] { return std::unique_ptr<TZrvArchive>(); });
        win = std::make_unique<Gtk::Window>();
        win->set_default_size(900, 200);
        bar = Gtk::manage(new TUpdateBar("http://zorvi.ru/", kPictures));
        bar->separators = {",", "."};
        auto* tabsPanel2 = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
        tabsPanel2->pack_start(*bar, false, false);
        tabsPanel2->pack_start(*Gtk::manage(new Gtk::Label("страница")), true, true);
        win->add(*tabsPanel2);
        ConnectUpdateBar(
            *bar, *updater, [this] { ++closes; }, [this] { ++sites; });
        win->show_all();
        if (awaitCheck) {
            ASSERT_TRUE(test::PumpUntil([&] { return updater->checkStatus == ucsError; }));
            test::Settle(50);
        }
    }
    void State(TZrvUpdCheckStatus c, TZrvUpdDownloadStatus d) {
        updater->checkStatus = c;
        updater->downloadStatus = d;
        bar->updCheckDone();
        test::Settle(50);
    }
    // The texts a person can read on the bar now, left to right.
    std::vector<std::string> VisibleTexts() {
        std::vector<std::string> out;
        if (!bar->is_visible()) return out;
        if (bar->UpdStatus.get_mapped()) out.push_back(bar->UpdStatus.get_text());
        if (bar->sWebLabel1.get_mapped()) out.push_back(bar->sWebLabel1.get_label());
        if (bar->BtnTryUpdate.get_mapped()) out.push_back(bar->BtnTryUpdate.get_label());
        return out;
    }
    std::vector<Gtk::Image*> MappedPictures() {
        std::vector<Gtk::Image*> out;
        for (Gtk::Image* i :
             {&bar->ImageWarning, &bar->ImageWait, &bar->ImageNew, &bar->ImageOK, &bar->ImageDwnld})
            if (i->get_mapped()) out.push_back(i);
        return out;
    }
};

TEST_F(UpdateBarViewTest, NewVersionAndRestartStatesReadRightOnScreen) {
    ZRV_NEED_DISPLAY();
    Build(false);
    // Checking: the bar stays out of sight, even after show_all.
    EXPECT_FALSE(bar->get_visible());
    EXPECT_EQ(bar->UpdStatus.get_text(), "Получение последней версии...");
    // Nobody answers: the failure shows.
    ASSERT_TRUE(test::PumpUntil([&] { return bar->get_mapped(); }));
    EXPECT_EQ(VisibleTexts(),
              (std::vector<std::string>{"Ошибка обновления. Попробуйте повторить позже...",
                                        "zorvi.ru", "Проверить"}));
    EXPECT_EQ(MappedPictures(), std::vector<Gtk::Image*>{&bar->ImageWarning});

    updater->checker->info.version = {2, 2, 0};
    State(ucsNeedUpdate, udsNotStated);
    ASSERT_TRUE(bar->get_mapped());
    EXPECT_EQ(bar->get_allocated_height(), TUpdateBar::kHeight);
    EXPECT_EQ(VisibleTexts(),
              (std::vector<std::string>{"Доступна новая версия: 2.2.0", "zorvi.ru", "Обновить"}));
    EXPECT_EQ(MappedPictures(), std::vector<Gtk::Image*>{&bar->ImageNew});
    EXPECT_EQ(bar->ImageNew.get_pixbuf()->get_width(), 174);
    EXPECT_TRUE(bar->BtnClose.get_mapped());
    EXPECT_EQ(bar->BtnClose.get_tooltip_text(), "Скрыть панель");
    // Link, action button, close button from left to right.
    int lx = 0, ax = 0, cx = 0, y = 0;
    bar->sWebLabel1.translate_coordinates(*bar, 0, 0, lx, y);
    bar->BtnTryUpdate.translate_coordinates(*bar, 0, 0, ax, y);
    bar->BtnClose.translate_coordinates(*bar, 0, 0, cx, y);
    EXPECT_LT(lx, ax);
    EXPECT_LT(ax, cx);
    test::Shot(*win, "update_bar_new_version");

    State(ucsNeedUpdate, udsDone);
    EXPECT_EQ(VisibleTexts(),
              (std::vector<std::string>{"Чтобы завершить обновление, перезапустите Zorvi",
                                        "zorvi.ru", "Перезапустить"}));
    EXPECT_EQ(MappedPictures(), std::vector<Gtk::Image*>{&bar->ImageNew});

    // No updater program to start: the window stays, the bar says why.
    bar->BtnTryUpdate.clicked();
    test::Settle(50);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(VisibleTexts(),
              (std::vector<std::string>{"Ошибка при загрузке. Попробуйте повторить...", "zorvi.ru",
                                        "Обновить"}));

    bar->sWebLabel1.clicked();
    EXPECT_EQ(sites, 1);
}

TEST_F(UpdateBarViewTest, RestartClosesTheWindowOnceTheClickIsOver) {
    ZRV_NEED_DISPLAY();
    test::SpawnDesktop desktop;
    Build();
    test::WriteFile(home.file("updater/updater"), test::kMarkerScript);
    fs::permissions(home.file("updater/updater"), fs::perms::owner_all);
    State(ucsNeedUpdate, udsDone);
    bar->BtnTryUpdate.clicked();
    EXPECT_EQ(closes, 0); // not from inside the click
    test::Settle(50);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(test::PumpUntil([&] { return fs::exists(home.file("updater/marker")); }));
}

TEST_F(UpdateBarViewTest, CloseButtonHidesUntilTheNextWantedState) {
    ZRV_NEED_DISPLAY();
    Build();
    State(ucsError, udsNotStated);
    ASSERT_TRUE(bar->get_mapped());
    EXPECT_EQ(MappedPictures(), std::vector<Gtk::Image*>{&bar->ImageWarning});
    bar->BtnClose.clicked();
    test::Settle(50);
    EXPECT_FALSE(bar->get_mapped());
    win->show_all(); // the window being shown again does not bring it back
    test::Settle(50);
    EXPECT_FALSE(bar->get_mapped());
    updater->downloader->filesize = 1048576;
    State(ucsNeedUpdate, udsDownloading);
    EXPECT_TRUE(bar->get_mapped());
    EXPECT_EQ(VisibleTexts(), (std::vector<std::string>{"Загрузка (0% 1.00 МБ)", "zorvi.ru"}));
    State(ucsNoNeedUpdate, udsNotStated);
    EXPECT_FALSE(bar->get_mapped());
}

// In the main window's default size the tab area is about 650 pixels wide;
// the picture, link and buttons take most of it. Every text must still be
// read whole there, the offered version above all.
TEST_F(UpdateBarViewTest, TextsReadWholeInTheDefaultWindowWidth) {
    ZRV_NEED_DISPLAY();
    Build();
    win->resize(650, 200);
    updater->checker->info.version = {2, 2, 0};
    updater->downloader->filesize = 1500000;
    updater->downloader->progress = 150000;
    const struct {
        TZrvUpdCheckStatus check;
        TZrvUpdDownloadStatus download;
    } states[] = {{ucsNotChecked, udsNotStated},  {ucsNeedUpdate, udsNotStated},
                  {ucsNeedUpdate, udsDownloading}, {ucsNeedUpdate, udsDone},
                  {ucsNeedUpdate, udsError},       {ucsError, udsNotStated}};
    for (const auto& st : states) {
        State(st.check, st.download);
        SCOPED_TRACE(bar->UpdStatus.get_text());
        ASSERT_TRUE(bar->UpdStatus.get_mapped());
        EXPECT_LE(win->get_width(), 660);
        EXPECT_FALSE(pango_layout_is_ellipsized(bar->UpdStatus.get_layout()->gobj()));
        EXPECT_EQ(bar->get_allocated_height(), TUpdateBar::kHeight);
    }
    test::Shot(*win, "update_bar_narrow");
}

// The archive is extracted right after the finishing text is set, with the
// loop blocked: the text has to be on the screen before that.
TEST_F(UpdateBarViewTest, FinishingTextIsOnScreenBeforeTheLoopRunsAgain) {
    ZRV_NEED_DISPLAY();
    Build();
    updater->downloader->filesize = 1048576;
    State(ucsNeedUpdate, udsDownloading);
    ASSERT_TRUE(bar->UpdStatus.get_mapped());
    auto grab = [&] {
        int x = 0, y = 0;
        bar->UpdStatus.get_window()->get_origin(x, y);
        const Gtk::Allocation a = bar->UpdStatus.get_allocation();
        return Gdk::Pixbuf::create(Gdk::Window::get_default_root_window(), x + a.get_x(),
                                   y + a.get_y(), a.get_width(), a.get_height());
    };
    auto before = grab();
    updater->downloadStatus = udsFinishing;
    updater->onDownloadProgress(updater.get()); // no loop iteration after this
    auto after = grab();
    ASSERT_TRUE(before && after);
    const size_t bytes = size_t(before->get_rowstride()) * before->get_height();
    EXPECT_NE(0, memcmp(before->get_pixels(), after->get_pixels(), bytes));
    EXPECT_EQ(bar->UpdStatus.get_text(), "Завершение обновления...");
}

} // namespace
} // namespace zrv
