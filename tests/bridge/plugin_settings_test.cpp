// Settings page: extension descriptions, download folder, exit flags and extension switches in the
// settings store.
#include "bridge/plugin_settings.h"

#include <gtest/gtest.h>

#include "bridge/plugin_settings_view.h"
#include "browser/widget_shot.h"
#include "core/user_dir.h"

using namespace zrv;

namespace {

// Three entries: the first two carry every field, and the third carries only a name, so its script
// number must fall back to -1. The switch tests look up 7 and 9 under scriptsDisabled.
const char* const kInfo = R"([
  {"name": "Кнопки", "description": "Скачать и в плеер", "imageID": 1, "scriptID": 7},
  {"name": "Фон", "description": "Свой фон", "imageID": 0, "scriptID": 9},
  {"name": "Без номера"}
])";

// Each test gets a fresh temporary home, a settings store backed by settings.jso inside it, and a
// scriptinfo.jso holding kInfo that is written before any model or page reads it. home is declared
// first, so it is built before the members that take paths from it.
struct SettingsFixture {
    test::TempHome home;
    TSettingsRegistry settings{home.file("settings.jso")};
    std::string info = home.file("scriptinfo.jso");
    SettingsFixture() { test::WriteFile(info, kInfo); }
};

TEST(PluginSettings, ScriptInfoIsAnArrayOrNothing) {
    struct Case {
        const char* text;
        size_t count;
    };
    // An empty text, a top-level object and the broken "[{,]" all give no entries. Each array
    // element counts as an entry even when it is not an object, so "[1, \"a\", null]" yields three
    // defaulted entries.
    for (const Case& c : {Case{"", 0}, Case{"{\"name\": \"x\"}", 0}, Case{"[1, \"a\", null]", 3},
                          Case{"[{\"name\": 5, \"scriptID\": \"3\"}]", 1}, Case{"[{,]", 0}}) {
        const auto v = ParseScriptInfo(c.text);
        EXPECT_EQ(c.count, v.size()) << c.text;
        for (const TScriptInfo& s : v) {
            // A name given as a number and a script number given as a string both read as their
            // defaults, "" and -1.
            EXPECT_EQ("", s.name) << "members of the wrong kind read as defaults: " << c.text;
            EXPECT_EQ(-1, s.scriptID);
        }
    }
    const auto v = ParseScriptInfo(kInfo);
    ASSERT_EQ(3u, v.size());
    EXPECT_EQ("Кнопки", v[0].name);
    EXPECT_EQ(9, v[1].scriptID);
    EXPECT_EQ(0, v[1].imageID);
    // The third entry has no scriptID, so it takes -1.
    EXPECT_EQ(-1, v[2].scriptID);
}

// Reads the data file from the source tree. Each entry needs a name, a description, a non-negative
// image number and a script number not seen before; set::insert returns false on a duplicate.
TEST(PluginSettings, ShippedScriptInfoDescribesEveryExtensionOnce) {
    const auto v = LoadScriptInfo(std::string(ZRV_SOURCE_DIR) + "/data/scriptinfo.jso");
    ASSERT_FALSE(v.empty());
    std::set<int> ids;
    for (const TScriptInfo& s : v) {
        EXPECT_FALSE(s.name.empty());
        EXPECT_FALSE(s.description.empty());
        EXPECT_GE(s.imageID, 0);
        EXPECT_TRUE(ids.insert(s.scriptID).second) << s.scriptID;
    }
    // An unreadable path gives an empty list rather than a failure.
    EXPECT_TRUE(LoadScriptInfo("/nonexistent/scriptinfo.jso").empty());
}

TEST(PluginSettings, DownloadFolderFallsBackToTheDefaultAndReportsChanges) {
    SettingsFixture f;
    TPluginSettingsModel m(f.settings, f.info);
    int changes = 0;
    // Choosing a folder and resetting it fire one notification each, two in all.
    m.onDownloadDirChange = [&](TPluginSettingsModel*) { ++changes; };
    // With nothing stored, the model reports the system downloads folder.
    EXPECT_EQ(GetDownloadsDir(), m.DownloadDir());
    m.ChooseDownloadDir("/tmp/музыка");
    EXPECT_EQ("/tmp/музыка", f.settings.getString("DownloadDir"));
    EXPECT_EQ("/tmp/музыка", m.DownloadDir());
    m.ResetDownloadDir();
    // After a reset the stored value reads as empty, and the model falls back to the default
    // folder.
    EXPECT_EQ("", f.settings.getString("DownloadDir"));
    EXPECT_EQ(GetDownloadsDir(), m.DownloadDir());
    EXPECT_EQ(2, changes);
}

TEST(PluginSettings, ExitFlagsHaveTheirDefaultsAndAreStoredAsNumbers) {
    SettingsFixture f;
    TPluginSettingsModel m(f.settings, f.info);
    // By default, emptying the trash on exit is on and clearing tabs is off.
    EXPECT_TRUE(m.ClearTrash());
    EXPECT_FALSE(m.ClearTabs());
    m.SetClearTrash(false);
    m.SetClearTabs(true);
    // Flags are stored as the integers 0 and 1. The defaults passed to getIntDef are the opposite
    // of what was set, so a match shows that a value was written.
    EXPECT_EQ(0, f.settings.getIntDef("ClearTrash", 1));
    EXPECT_EQ(1, f.settings.getIntDef("ClearTabs", 0));
    f.settings.setInt("ClearTrash", 7); // only 1 means yes
    // A stored 7 reads as off.
    EXPECT_FALSE(m.ClearTrash());
}

TEST(PluginSettings, SwitchingAnExtensionOffIsStoredUnderItsScriptNumber) {
    SettingsFixture f;
    TPluginSettingsModel m(f.settings, f.info);
    // With nothing selected, the caption is "Выключить".
    EXPECT_EQ("Выключить", m.SwitchCaption());
    m.SwitchToggled(false); // nothing selected: nothing stored
    EXPECT_TRUE(f.settings.document().is_null() ||
                !f.settings.document().contains("scriptsDisabled"));

    // Entry 0 has script number 7 and nothing stored, so its switch starts down with the caption
    // "Включено".
    m.Select(0);
    EXPECT_TRUE(m.SwitchDown());
    EXPECT_EQ("Включено", m.SwitchCaption());
    m.SwitchToggled(false);
    // The flag is keyed by script number, not list position: turning off entry 0 writes 1 under
    // scriptsDisabled.7.
    EXPECT_EQ(1, f.settings.getInt("scriptsDisabled.7"));
    // Entry 1 (script 9, nothing stored) shows as on. Going back to entry 0 reads the stored 1, so
    // the switch is up with the caption "Выключено".
    m.Select(1);
    EXPECT_EQ("Включено", m.SwitchCaption());
    m.Select(0);
    EXPECT_FALSE(m.SwitchDown());
    EXPECT_EQ("Выключено", m.SwitchCaption());
    m.SwitchToggled(true);
    EXPECT_EQ(0, f.settings.getInt("scriptsDisabled.7"));
    EXPECT_EQ("Включено", m.SwitchCaption());

    m.Select(2); // no script number: shown, but nowhere to store
    m.SwitchToggled(false);
    // Entry 2 has script number -1, and toggling it must write nothing under a "-1" key.
    EXPECT_EQ(0, f.settings.getIntDef("scriptsDisabled.-1", 0));
    // An index past the end of the list clears the selection to -1.
    m.Select(99);
    EXPECT_EQ(-1, m.Selected());
}

TEST(FrameSettings, WidgetsFollowTheStoreAndTheUser) {
    ZRV_NEED_DISPLAY();
    SettingsFixture f;
    // The store is seeded before the page is built, so the widgets must pick up ClearTabs on and
    // script 9 off from it.
    f.settings.setInt("ClearTabs", 1);
    f.settings.setInt("scriptsDisabled.9", 1);
    Gtk::Window win;
    win.set_default_size(760, 420);
    TFrameSettings page(f.settings, f.info);
    win.add(page);
    win.show_all();
    test::Settle();

    EXPECT_EQ("Основные", page.btnTabGeneral.get_label());
    EXPECT_TRUE(page.btnTabGeneral.get_active());
    // Only the General tab button is active; the Network and extensions tab buttons are hidden.
    EXPECT_FALSE(page.btnTabNetwork.get_visible());
    EXPECT_FALSE(page.btnTabVKExt.get_visible());
    // ClearTrash has no stored value, so its default of on shows.
    EXPECT_TRUE(page.cbClearTrash.get_active());
    EXPECT_TRUE(page.cbClearTabs.get_active());
    EXPECT_EQ("При закрытии программы очищать \"Корзину вкладок\"", page.cbClearTrash.get_label());
    EXPECT_EQ(GetDownloadsDir(), page.lblDownloadDir.get_text());
    test::Shot(win, "settings_general");

    int changes = 0;
    page.onDownloadDirChange = [&](TPluginSettingsModel*) { ++changes; };
    // RunFolderChooser is replaced so that no dialog opens. An empty optional stands for a
    // cancelled chooser, and a value stands for a chosen folder.
    page.RunFolderChooser = [] { return std::optional<std::string>(); };
    page.sButton1.clicked();
    EXPECT_EQ(0, changes) << "a cancelled chooser changes nothing";
    page.RunFolderChooser = [] { return std::optional<std::string>("/srv/music"); };
    page.sButton1.clicked();
    EXPECT_EQ("/srv/music", page.lblDownloadDir.get_text());
    EXPECT_EQ(1, changes);
    // sButton2 resets to the default folder, as the label then shows.
    page.sButton2.clicked();
    EXPECT_EQ(GetDownloadsDir(), page.lblDownloadDir.get_text());
    // Unticking the check box writes straight through to the store.
    page.cbClearTrash.set_active(false);
    EXPECT_EQ(0, f.settings.getIntDef("ClearTrash", 1));

    // The handler switches the stacked pages to the extensions page even though its tab button is
    // hidden.
    page.btnTabVKExtClick();
    EXPECT_EQ(&page.TSExtensionsVK, page.ConfigPages.get_visible_child());
    // Row 1 fills the title and description from kInfo's second entry. Script 9 was stored as
    // disabled, so the switch starts up.
    page.PluginList.get_selection()->select(Gtk::TreePath("1"));
    EXPECT_EQ("Фон", page.VKExtTitle.get_text());
    EXPECT_EQ("Свой фон", page.VKExtDescr.get_buffer()->get_text());
    EXPECT_FALSE(page.VKExtEnable.get_active());
    EXPECT_EQ("Выключено", page.VKExtEnable.get_label());
    // Turning the switch on stores 0 under script 9 and relabels it.
    page.VKExtEnable.set_active(true);
    EXPECT_EQ(0, f.settings.getInt("scriptsDisabled.9"));
    EXPECT_EQ("Включено", page.VKExtEnable.get_label());
    test::Shot(win, "settings_extensions");
}

} // namespace
