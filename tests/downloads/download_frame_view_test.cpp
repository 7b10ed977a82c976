// The list's tab under a display: rows follow the list, controls reach the list.
#include "downloads/download_frame_view.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include "core/settings.h"
#include "downloads/fake_desktop.h"
#include "browser/widget_shot.h"
#include "support/test_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh temp home, a recording desktop, a download list holding one entry, and a
// 330 by 320 window showing the list's view. SetUp skips the test when GTK cannot open a display,
// so these tests need a display to run.
struct ViewFixture : ::testing::Test {
    test::TempHome home;
    test::RecordingDesktop desktop;
    std::unique_ptr<TDownload_Frame> frame;
    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<TDownload_FrameView> view;

    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        // As a function-local static it is built by the first SetUp that gets past the display
        // check and then kept for the rest of the run.
        static Gtk::Main kit; // gtkmm's wrappers, once per process
        // DownloadDir points into the temp home, so any file the list reserves lands there.
        GetSettings().setString("DownloadDir", home.file("dl"));
        frame = std::make_unique<TDownload_Frame>();
        frame->PanelsOrderTimer().setEnabled(false);
        frame->sSpeedButton38Click(); // nothing starts: no network in these tests
        // This entry is the one the tests later reach as elements()[0].
        frame->AddFile("http://127.0.0.1:1/first.bin");
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(330, 320);
        view = std::make_unique<TDownload_FrameView>(*frame);
        window->add(*view);
        window->show_all();
        // The pump lets GTK realise and lay out the window, so each test starts with allocated
        // widgets.
        test::PumpFor(50ms);
    }
    void TearDown() override {
        // The view is built over *frame and added to window, so it is released first, then the
        // window, then the list; settings are freed last.
        view.reset();
        window.reset();
        frame.reset();
        FreeSettings();
    }
    // Maps the view's rows, in display order, to their elements, so the row order can be compared
    // with a vector of element pointers.
    std::vector<TDownload_Element*> RowElements() {
        std::vector<TDownload_Element*> out;
        for (auto* r : view->rows())
            out.push_back(&r->element());
        return out;
    }
};

TEST_F(ViewFixture, RowsFollowTheList) {
    // Right after SetUp the stop button is active and start is not; this is the state
    // sSpeedButton38Click leaves.
    EXPECT_TRUE(view->stopButton().get_active());
    EXPECT_FALSE(view->startButton().get_active());
    // The "&amp;" in this address must reach the file name label decoded, as "a&b.bin".
    auto* b = frame->AddFile("http://127.0.0.1:1/a&amp;b.bin");
    auto* c = frame->AddFile("http://127.0.0.1:1/c.bin");
    // The fixture's entry plus these two. Each AddFile shows up as a row with no pumping in
    // between.
    ASSERT_EQ(view->rows().size(), 3u);
    auto* row = view->rowOf(b);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->fileNameLabel().get_text(), "a&b.bin");
    // A fresh queued row shows zero sizes with a decimal comma, zero speed and dashes for the time
    // left.
    EXPECT_EQ(row->sizeLabel().get_text(), "0,00 МБ / 0,00 МБ");
    EXPECT_EQ(row->speedLabel().get_text(), "0,00 КБайт/сек");
    EXPECT_EQ(row->timeLabel().get_text(), "Осталось: --:--:--");
    EXPECT_EQ(row->actionButton().get_tooltip_text(), "В очереди");
    int w = 0, h = 0;
    row->get_size_request(w, h);
    // The row asks for exactly kHeight, whatever its contents.
    EXPECT_EQ(h, TDownload_ElementView::kHeight);
    // The texts of a row never run into each other, whatever the font.
    test::PumpFor(200ms);
    // Right edge of an allocation: x plus width. For x = 10 and width = 50 it is 60.
    auto right = [](Gtk::Widget& l) { return l.get_allocation().get_x() + l.get_allocation().get_width(); };
    // The size and time labels sit side by side: the time label starts at or after the size
    // label's right edge.
    EXPECT_LE(right(row->sizeLabel()), row->timeLabel().get_allocation().get_x());
    EXPECT_LT(row->sizeLabel().get_allocation().get_x(), row->timeLabel().get_allocation().get_x());
    auto bottom = [](Gtk::Widget& l) { return l.get_allocation().get_y() + l.get_allocation().get_height(); };
    // Vertically, the progress bar ends above the size label, and the size label ends above the
    // speed label.
    EXPECT_LE(bottom(row->progressBar()), row->sizeLabel().get_allocation().get_y());
    EXPECT_LE(bottom(row->sizeLabel()), row->speedLabel().get_allocation().get_y());
    test::Shot(*window, "download_rows");

    // The list [first, b, c] becomes [c, first, b], and the view must reorder its rows to match.
    frame->MoveElement(c, 0);
    EXPECT_EQ(RowElements(), (std::vector<TDownload_Element*>{c, frame->elements()[1].get(), b}));

    // Cancelling takes the row with it.
    frame->elements()[0]->sSpeedButton9Click();
    // After the move, elements()[0] is c. Its row is gone at once, since nothing is pumped between
    // the click and these checks.
    EXPECT_EQ(view->rows().size(), 2u);
    EXPECT_EQ(view->rowOf(c), nullptr);
}

TEST_F(ViewFixture, ControlsReachTheList) {
    // Making start active switches autoStart on and starts the queued entry before any pump.
    view->startButton().set_active(true);
    EXPECT_TRUE(frame->autoStart());
    EXPECT_EQ(frame->elements()[0]->state(), desDownloading);
    // Making stop active switches autoStart off and puts the entry back in the queue.
    view->stopButton().set_active(true);
    EXPECT_FALSE(frame->autoStart());
    EXPECT_EQ(frame->elements()[0]->state(), desQueued);
    view->hideReadyBox().set_active(true);
    EXPECT_TRUE(frame->hideReady());
    // With nothing downloading, the speed panel shows the zero text.
    EXPECT_EQ(view->speedPanel().get_text(), "0,00 КБайт/сек");
    auto* row = view->rows()[0];
    row->actionButton().clicked(); // Queued: start, once the click is over
    // Right after the click the entry is still queued. The start runs later from the main loop, so
    // the test pumps for up to five seconds until the state changes.
    EXPECT_EQ(frame->elements()[0]->state(), desQueued);
    ASSERT_TRUE(test::PumpUntil([&] { return frame->elements()[0]->state() != desQueued; }, 5s));
    // The button's tooltip follows the new state.
    EXPECT_EQ(row->actionButton().get_tooltip_text(), "Идет загрузка");
}

// A local server lets one download really complete. A failed row is then added through a saved
// list, and a freshly built view must keep both rows' labels clear of the buttons without the long
// reason widening the window.
TEST_F(ViewFixture, FinishedAndFailedRowsKeepTheirTextsClearOfTheButtons) {
    test::LocalServer site;
    const std::string body(300000, 'x');
    site.server().Get("/a-rather-long-file-name-for-a-row.bin", [&](const httplib::Request&, httplib::Response& r) {
        r.set_content(body, "application/octet-stream");
    });
    site.Start();
    // Cancelling the fixture's entry leaves the served file as the only one to start.
    frame->elements()[0]->sSpeedButton9Click(); // the unreachable one would go first
    auto* el = frame->AddFile(site.url("/a-rather-long-file-name-for-a-row.bin"));
    view->startButton().set_active(true);
    // Waits up to twenty seconds for the served file to complete.
    ASSERT_TRUE(test::PumpUntil([&] { return el->state() == desCompleted; }, 20s));
    // A failed row from the saved list whose reason is longer than the row.
    const std::string reason =
        "Ошибка: ошибка защищённого соединения с сервером, который не ответил вовремя";
    // The saved list is written to a file inside the temp home.
    frame->StoreFile = home.file("downloads.jso");
    {
        std::ofstream out(frame->StoreFile);
        // One saved row. The test expects state 4 to load as desFailed, and the size field carries
        // the failure reason, which the size label shows as its tooltip.
        nlohmann::json row = {{"url", "http://127.0.0.1:1/failed.bin"},
                              {"path", home.file("dl/failed.bin")},
                              {"state", 4},
                              {"size", reason},
                              {"time", "Прошло: 00:00:01"}};
        out << nlohmann::json{{"downloads", nlohmann::json::array({row})}}.dump(-1, ' ', true);
    }
    // The width before the rebuild, compared with the width after it.
    const int windowWidth = window->get_allocated_width();
    frame->LoadDownloadList();
    // The list is read before the panel is built, as at start.
    window->remove();
    // The old view was already removed from the window; it is destroyed when this assignment
    // replaces it.
    view = std::make_unique<TDownload_FrameView>(*frame);
    window->add(*view);
    window->show_all(); // as the main window does at start
    test::PumpFor(300ms);
    auto* row = view->rowOf(el);
    ASSERT_NE(row, nullptr);
    TDownload_ElementView* failed = nullptr;
    // The loaded failed entry is found by its address.
    for (auto& e : frame->elements())
        if (e->url == "http://127.0.0.1:1/failed.bin") failed = view->rowOf(e.get());
    ASSERT_NE(failed, nullptr) ;
    ASSERT_EQ(failed->element().state(), desFailed);
    EXPECT_EQ(failed->sizeLabel().get_tooltip_text(), reason);
    // A completed row keeps the size label's default tooltip.
    EXPECT_EQ(row->sizeLabel().get_tooltip_text(), "Загружено/Размер");
    EXPECT_EQ(window->get_allocated_width(), windowWidth) << "a long reason widened the panel";
    for (auto* r : {row, failed}) {
        EXPECT_FALSE(r->progressBar().get_visible()) << "a finished row has no progress bar";
        EXPECT_TRUE(r->picture().is_visible()) << "a finished row shows its picture";
        // The left edge of the folder button; every label must end at or before it.
        const int buttons = r->folderButton().get_allocation().get_x();
        for (Gtk::Label* l : {&r->sizeLabel(), &r->timeLabel(), &r->fileNameLabel()}) {
            const auto a = l->get_allocation();
            EXPECT_LE(a.get_x() + a.get_width(), buttons) << l->get_text();
        }
    }
    test::Shot(*window, "download_row_finished");
}

} // namespace
} // namespace zrv
