// The page context menu with the real engine: a right click on a page served
// from 127.0.0.1 gives the browser tab the selection, the link and the
// editable flag, and the menu's editing commands act on the page.
#include <gtest/gtest.h>

#include <algorithm>

#include "browser/browser_popup_view.h"
#include "browser/fake_page_features.h"
#include "browser/frame_browser.h"
#include "browser/frame_browser_view.h"
#include "browser/widget_shot.h"
#include "platform/webkit/browser_engine.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;

// Everything at fixed places, so the clicks know where to go.
const char* const kPage = R"(<!DOCTYPE html><html><head><meta charset='utf-8'><style>
body { margin: 0; font: 16px sans-serif; }
#t, #l, #e, #f { position: absolute; left: 10px; width: 300px; height: 30px; margin: 0; }
#t { top: 10px; } #l { top: 60px; display: block; } #e { top: 110px; } #f { top: 160px; }
</style></head><body>
<p id='t'>Выделенный текст</p><a id='l' href='/target'>ссылка</a>
<input id='e' value='правка'><input id='f' value=''>
<textarea id='s' style='position:absolute;left:10px;top:300px;width:300px;height:40px;font:16px sans-serif;margin:0;padding:0;border:0'></textarea>
<div id='c' contenteditable style='position:absolute;left:10px;top:400px;width:300px;height:40px;font:16px sans-serif'></div>
<iframe id='i' src='/inner' style='position:absolute;left:10px;top:210px;width:300px;height:60px;border:0'></iframe>
</body></html>)";
const char* const kInner = "<!DOCTYPE html><html><head><meta charset='utf-8'></head>"
                           "<body style='margin:0'><p id='x' style='margin:0;font:16px sans-serif'>"
                           "Текст во фрейме</p></body></html>";

class ContextMenu : public ::testing::Test {
protected:
    test::TempHome home;
    test::LocalServer srv;
    std::unique_ptr<TEngine> engine;
    test::RecordedPageFeatures features;
    std::unique_ptr<TFrameBrowser> frame;
    GtkWidget* window = nullptr;
    std::unique_ptr<TBrowserPopup> popup; // made once the toolkit runs
    std::vector<TContextMenuParams> menus;
    std::vector<std::string> reports; // what the page told through the title

    void SetUp() override {
        ZRV_NEED_DISPLAY();
        popup = std::make_unique<TBrowserPopup>();
        srv.server().set_keep_alive_max_count(1);
        srv.server().Get("/page", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(kPage, "text/html");
        });
        srv.server().Get("/inner", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(kInner, "text/html");
        });
        srv.Start();
        engine = CreateWebKitEngine({home.file("cache"), "ru", ZRV_RUN_DIR});
        window = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
        // The local site is not the VK site: the tab keeps its first view.
        frame = std::make_unique<TFrameBrowser>(*engine, features, "vk.com", "m.vk.com",
                                                home.file("icons"));
        frame->onViewCreated = [this](TFrameBrowser*, TBrowserView* v) {
            if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(window)))
                gtk_container_remove(GTK_CONTAINER(window), old);
            gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(v->GetWidget()));
            gtk_widget_show_all(window);
        };
        frame->onContextMenu = [this](TFrameBrowser* f, const TContextMenuParams& p) {
            menus.push_back(p);
            popup->ShowPopup(f, p, nullptr);
        };
        frame->onTitleChange = [this](TFrameBrowser*, const std::string& t) {
            if (!t.empty()) reports.push_back(t);
        };
        bool started = false, loaded = false;
        frame->onNavStateChange = [&](TFrameBrowser*, bool loading, bool, bool) {
            started |= loading;
            loaded = started && !loading;
        };
        frame->Initialize();
        frame->GoToUrl(srv.url("/page"));
        ASSERT_TRUE(test::PumpUntil([&] { return loaded; }, 20s));
        frame->onNavStateChange = nullptr;
        test::Settle(300);
    }
    void TearDown() override {
        frame.reset();
        if (window) gtk_widget_destroy(window);
        engine.reset();
    }

    // Runs script in the page and waits until it has run (it sets the title).
    std::string Eval(const std::string& expr) {
        size_t before = reports.size();
        frame->view()->ExecuteJavaScript(
            "document.title = '#' + (" + expr + ") + '#' + Math.random();", "about:test.js", 0);
        if (!test::PumpUntil([&] { return reports.size() > before; }, 5s)) return "<none>";
        std::string t = reports.back();
        return t.substr(1, t.find('#', 1) - 1);
    }
    // A right click at (x, y) of the page; the menu it gave, if any.
    const TContextMenuParams* RightClick(int x, int y) {
        size_t before = menus.size();
        Gtk::Widget* w = Glib::wrap(GTK_WIDGET(frame->view()->GetWidget()));
        test::SendMotion(*w, x, y);
        test::Click(*w, x, y, 3);
        if (!test::PumpUntil([&] { return menus.size() > before; }, 5s)) return nullptr;
        return &menus.back();
    }
    std::string Clipboard() {
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        std::string out = text ? text : "";
        g_free(text);
        return out;
    }
    bool ClipboardBecomes(const std::string& want) {
        return test::PumpUntil([&] { return Clipboard() == want; }, 5s);
    }
};

TEST_F(ContextMenu, ParametersFollowWhatIsUnderThePointer) {
    ASSERT_EQ(Eval("getSelection().selectAllChildren(document.getElementById('t')), 1"), "1");
    struct Case {
        const char* what;
        int x, y;
        const char* selection;
        std::string link;
        bool editable;
    } cases[] = {
        {"selected text", 40, 25, "Выделенный текст", "", false},
        {"link", 20, 70, "", srv.url("/target"), false},
        {"text field", 40, 125, "", "", true},
        {"empty page", 600, 400, "", "", false},
    };
    for (const auto& c : cases) {
        if (std::string(c.what) != "selected text") Eval("getSelection().removeAllRanges(), 1");
        const TContextMenuParams* p = RightClick(c.x, c.y);
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(p->selectionText, c.selection) << c.what;
        EXPECT_EQ(p->linkUrl, c.link) << c.what;
        EXPECT_EQ(p->editable, c.editable) << c.what;
        EXPECT_EQ(p->pageUrl, srv.url("/page")) << c.what;
        EXPECT_EQ(p->x, c.x) << c.what;
        EXPECT_EQ(p->y, c.y) << c.what;
    }
    // The menu shows what fits: copy for a selection, the navigation items on
    // an empty spot.
    EXPECT_TRUE(PopupVisibility(menus[0], false, false)[13].visible);
    EXPECT_TRUE(PopupVisibility(menus[3], false, false)[2].visible);
}

TEST_F(ContextMenu, CopyPutsTheSelectedTextOnTheClipboard) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "старое", -1);
    ASSERT_EQ(Eval("getSelection().selectAllChildren(document.getElementById('t')), 1"), "1");
    ASSERT_NE(RightClick(40, 25), nullptr);
    ASSERT_EQ(std::string(kBrowserPopupItems[13].caption), "Копировать");
    ASSERT_TRUE(popup->items()[13]->get_visible());
    popup->items()[13]->activate();
    EXPECT_TRUE(ClipboardBecomes("Выделенный текст")) << Clipboard();
}

TEST_F(ContextMenu, TextSelectedInAFrameIsCopiedAndSearchedWithTheConfiguredSearch) {
    ASSERT_EQ(Eval("getSelection().removeAllRanges(), 1"), "1");
    ASSERT_EQ(Eval("(function (w) { w.getSelection().selectAllChildren("
                   "w.document.getElementById('x')); return 1; })("
                   "document.getElementById('i').contentWindow)"),
              "1");
    const TContextMenuParams* p = RightClick(40, 220);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->selectionText, "Текст во фрейме");
    ASSERT_TRUE(popup->items()[13]->get_visible()) << "no \"Копировать\"";
    ASSERT_TRUE(popup->items()[14]->get_visible()) << "no search item";
    frame->searchHost = "search.test";
    std::string opened;
    popup->onNewTab = [&](TBrowserPopup*, const std::string& url) { opened = url; };
    popup->Activate(14);
    EXPECT_EQ(opened, YandexSearchUrl("Текст во фрейме", "search.test"));
}

TEST_F(ContextMenu, EditingCommandsActOnTheFocusedField) {
    TBrowserView* v = frame->view();
    // Select all and cut in the first field, paste into the second.
    ASSERT_EQ(Eval("document.getElementById('e').focus(), 1"), "1");
    v->ExecuteEditingCommand("SelectAll");
    ASSERT_NE(RightClick(40, 125), nullptr);
    EXPECT_TRUE(menus.back().editable);
    EXPECT_EQ(menus.back().selectionText, "правка");
    popup->items()[15]->activate(); // "Вырезать"
    ASSERT_TRUE(ClipboardBecomes("правка")) << Clipboard();
    EXPECT_EQ(Eval("document.getElementById('e').value"), "");
    ASSERT_EQ(Eval("document.getElementById('f').focus(), 1"), "1");
    ASSERT_NE(RightClick(40, 175), nullptr);
    popup->items()[16]->activate(); // "Вставить"
    EXPECT_TRUE(test::PumpUntil(
        [&] { return Eval("document.getElementById('f').value") == "правка"; }, 5s));
}

TEST_F(ContextMenu, AMisspelledWordInAFieldGetsTheEngineMenuWithGuesses) {
    std::vector<std::string> guesses;
    bool spellingMenu = false;
    OnSpellingMenu(*frame->view(), [&](const std::vector<std::string>& g) {
        spellingMenu = true;
        guesses = g;
    });
    // Typed, as the user would, so the engine checks it.
    ASSERT_EQ(Eval("document.getElementById('s').focus(), document.execCommand('insertText', "
                   "false, 'превет мир '), 1"),
              "1");
    test::Settle(500);
    const size_t before = menus.size();
    Gtk::Widget* w = Glib::wrap(GTK_WIDGET(frame->view()->GetWidget()));
    test::SendMotion(*w, 25, 310);
    test::Click(*w, 25, 310, 3);
    ASSERT_TRUE(test::PumpUntil([&] { return spellingMenu; }, 5s));
    EXPECT_NE(std::find(guesses.begin(), guesses.end(), "привет"), guesses.end())
        << (guesses.empty() ? "no guesses" : guesses[0]);
    EXPECT_EQ(before, menus.size()) << "the engine's menu, not ours";
    if (GtkWidget* open = gtk_grab_get_current()) gtk_menu_shell_cancel(GTK_MENU_SHELL(open));

    // A word spelled right keeps the program's own menu.
    spellingMenu = false;
    ASSERT_NE(RightClick(240, 310), nullptr);
    EXPECT_FALSE(spellingMenu);
}

// The open menu's item with that label (menus of the engine are GTK menus
// holding the pointer grab while open).
GtkWidget* OpenMenuItem(const std::string& label) {
    GtkWidget* open = gtk_grab_get_current();
    if (!open || !GTK_IS_MENU_SHELL(open)) return nullptr;
    GList* items = gtk_container_get_children(GTK_CONTAINER(open));
    GtkWidget* found = nullptr;
    for (GList* l = items; l && !found; l = l->next)
        if (GTK_IS_MENU_ITEM(l->data)) {
            const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(l->data));
            if (text && label == text) found = GTK_WIDGET(l->data);
        }
    g_list_free(items);
    return found;
}

TEST_F(ContextMenu, AWordAddedToTheDictionaryIsNoLongerMarked) {
    // A text area and an editable box (what VK writes messages in); words of
    // neither dictionary, and not ones the other tests use.
    struct Field {
        const char* id;
        int y;
        std::string word;
    } fields[] = {{"s", 310, "зорвиш"}, {"c", 410, "пырвуш"}};
    bool spellingMenu = false;
    OnSpellingMenu(*frame->view(), [&](const std::vector<std::string>&) { spellingMenu = true; });
    auto type = [&](const Field& f) {
        ASSERT_EQ(Eval(std::string("document.getElementById('") + f.id +
                       "').focus(), document.execCommand('insertText', false, '" + f.word +
                       " мир '), 1"),
                  "1");
        test::Settle(500);
    };
    auto rightClick = [&](const Field& f) {
        spellingMenu = false;
        Gtk::Widget* w = Glib::wrap(GTK_WIDGET(frame->view()->GetWidget()));
        test::SendMotion(*w, 25, f.y);
        test::Click(*w, 25, f.y, 3);
    };
    // Our menu, not the engine's spelling menu, once the word is known.
    auto known = [&](const Field& f) {
        const size_t before = menus.size();
        // A click that lands while the last menu is still closing is lost on
        // a loaded machine; a menu of either kind is what counts.
        bool shown = false;
        for (int i = 0; i < 3 && !shown; ++i) {
            rightClick(f);
            shown = test::PumpUntil([&] { return menus.size() > before || spellingMenu; }, 4s);
        }
        EXPECT_TRUE(shown) << "no menu after three right clicks";
        if (GtkWidget* open = gtk_grab_get_current()) gtk_menu_shell_cancel(GTK_MENU_SHELL(open));
        return !spellingMenu;
    };
    // Enchant's personal list for Russian, under the user's config folder,
    // holds the word as a line of its own.
    const std::string list = home.file(".config/enchant/ru_RU.dic");
    auto listed = [&](const std::string& word) {
        gchar* text = nullptr;
        if (!g_file_get_contents(list.c_str(), &text, nullptr, nullptr)) return false;
        const bool found = ("\n" + std::string(text)).find("\n" + word + "\n") != std::string::npos;
        g_free(text);
        return found;
    };

    for (const Field& f : fields) {
        type(f);
        rightClick(f);
        ASSERT_TRUE(test::PumpUntil([&] { return spellingMenu; }, 5s)) << f.word;
        GtkWidget* add = nullptr;
        ASSERT_TRUE(
            test::PumpUntil([&] { return (add = OpenMenuItem(kAddWordLabel)) != nullptr; }, 5s))
            << "no \"" << kAddWordLabel << "\" in the engine's menu";
        EXPECT_TRUE(gtk_widget_is_sensitive(add));
        test::ScreenShot(std::string("spelling_add_word_menu_") + f.id);
        gtk_menu_item_activate(GTK_MENU_ITEM(add));
        if (GtkWidget* open = gtk_grab_get_current()) gtk_menu_shell_cancel(GTK_MENU_SHELL(open));
        ASSERT_TRUE(test::PumpUntil([&] { return listed(f.word); }, 5s))
            << f.word << " is not in " << list;
        // Spelled right from now on, where it was typed too: its mark goes
        // with the next check.
        EXPECT_TRUE(known(f)) << f.word << " still marked where it was added";
    }

    bool started = false, loaded = false;
    frame->onNavStateChange = [&](TFrameBrowser*, bool loading, bool, bool) {
        started |= loading;
        loaded = started && !loading;
    };
    frame->GoToUrl(srv.url("/page?again"));
    ASSERT_TRUE(test::PumpUntil([&] { return loaded; }, 20s));
    test::Settle(300);
    for (const Field& f : fields) {
        type(f);
        EXPECT_TRUE(known(f)) << f.word << " still marked on a new page";
    }
}

// In the program the page sits below the tab strip and the navigation bar:
// the menu must open where the pointer is on the screen, not that far above.
TEST(ContextMenuPlacement, OpensAtThePointerOnTheScreen) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    test::LocalServer srv;
    srv.server().set_keep_alive_max_count(1);
    srv.server().Get("/page", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(kPage, "text/html");
    });
    srv.Start();
    auto engine = CreateWebKitEngine({home.file("cache"), "ru", ZRV_RUN_DIR});
    test::RecordedPageFeatures features;
    TFrameBrowser frame(*engine, features, "vk.com", "m.vk.com", home.file("icons"));
    bool started = false, loaded = false;
    frame.onNavStateChange = [&](TFrameBrowser*, bool loading, bool, bool) {
        started |= loading;
        loaded = started && !loading;
    };
    frame.Initialize();
    {
        Gtk::Window win;
        win.set_default_size(700, 500);
        win.move(40, 30);
        Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
        Gtk::Label above("полоса вкладок и адресная строка");
        above.set_size_request(700, 150);
        TFrameBrowserView tab(frame);
        column.pack_start(above, false, false);
        column.pack_start(tab, true, true);
        win.add(column);
        win.show_all();
        frame.GoToUrl(srv.url("/page"));
        ASSERT_TRUE(test::PumpUntil([&] { return loaded; }, 20s));
        test::Settle(300);

        Gtk::Widget* view = Glib::wrap(GTK_WIDGET(frame.view()->GetWidget()));
        const int x = 120, y = 90;
        test::SendMotion(*view, x, y);
        test::Click(*view, x, y, 3);
        Gtk::Menu& menu = tab.BrowsePopup.menu();
        ASSERT_TRUE(test::PumpUntil([&] { return menu.get_mapped(); }, 5s)) << "no menu";
        test::Settle(200);
        test::ScreenShot("context_menu_placement");
        int vx = 0, vy = 0, mx = 0, my = 0;
        view->get_window()->get_origin(vx, vy);
        menu.get_toplevel()->get_window()->get_origin(mx, my);
        EXPECT_NEAR(mx, vx + x, 8);
        EXPECT_NEAR(my, vy + y, 8);
        menu.popdown();
        test::Settle(100);
    }
    engine.reset();
}

} // namespace
} // namespace zrv
