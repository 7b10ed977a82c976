// Skins: the list on offer, every shipped style sheet parses, switching installs the skin on
// screen.
#include "ui/skins_view.h"

#include <gtest/gtest.h>

#include "browser/widget_shot.h"

using namespace zrv;

namespace {

const std::string kShipped = std::string(ZRV_SOURCE_DIR) + "/data/skins";

TEST(Skins, ListHasTheBuiltInFirstThenTheCssFilesInOrder) {
    test::TempHome home;
    for (const char* f : {"Zulu.css", "Alpha.css", "Zaror (ozuradev).css", "Alpha.jso", "notes.txt",
                          ".css", "Beta.CSS"})
        test::WriteFile(home.file("skins/") + f, "window {}");
    // The built-in skin comes first and is not repeated, then the ".css" stems in sorted order;
    // "Beta.CSS", the bare ".css", and other extensions are all left out.
    EXPECT_EQ((std::vector<std::string>{"Zaror (ozuradev)", "Alpha", "Zulu"}),
              ListSkins(home.file("skins"), "Zaror (ozuradev)"));
    // A missing folder still offers the built-in skin.
    EXPECT_EQ(std::vector<std::string>{"Zaror (ozuradev)"},
              ListSkins(home.file("missing"), "Zaror (ozuradev)"));
}

TEST(Skins, ShippedSkinsAreAtLeastThreeAndEachHasItsColourFile) {
    const auto names = ListSkins(kShipped, "Zaror (ozuradev)");
    ASSERT_GE(names.size(), 3u);
    for (const std::string& n : names)
        EXPECT_FALSE(test::ReadFile(kShipped + "/" + n + ".jso").empty()) << n;
}

TEST(Skins, EveryStyleSheetParsesCleanly) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    TZrvSkins skins(kShipped);
    for (const std::string& name : skins.SkinNames()) {
        auto p = Gtk::CssProvider::create();
        std::vector<std::string> errors;
        p->signal_parsing_error().connect(
            [&](const Glib::RefPtr<const Gtk::CssSection>& s, const Glib::Error& e) {
                // The start line is counted from zero, so 1 is added to report the line a reader
                // would see.
                errors.push_back(std::to_string(s->get_start_line() + 1) + ": " + e.what());
            });
        try {
            // A parse failure can arrive through the signal or as a thrown error, and both land in
            // errors.
            p->load_from_data(skins.CssText(name));
        } catch (const Glib::Error& e) {
            errors.push_back(e.what());
        }
        EXPECT_TRUE(errors.empty()) << name << ": " << (errors.empty() ? "" : errors[0]);
        EXPECT_FALSE(skins.CssText(name).empty()) << name;
    }
}

// The foreground colour a label gets under the skin on screen now.
std::string LabelColour(Gtk::Label& l) {
    const Gdk::RGBA c = l.get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
    char buf[8];
    // Each channel from 0 to 1 is scaled to 255 and rounded, so 0.5 becomes 128; the buffer holds
    // "#", six hex digits and the terminating NUL.
    snprintf(buf, sizeof buf, "#%02X%02X%02X", int(c.get_red() * 255 + 0.5),
             int(c.get_green() * 255 + 0.5), int(c.get_blue() * 255 + 0.5));
    return buf;
}

TEST(Skins, SwitchingInstallsTheSkinAndReportsIt) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    Gtk::Window win;
    Gtk::Label label("Текст");
    win.add(label);
    win.show_all();
    test::Settle();
    // This is the label's colour before any skin exists, for comparison after the skins object is
    // destroyed.
    const std::string desktop = LabelColour(label);

    auto skins = std::make_unique<TZrvSkins>(kShipped);
    int changes = 0;
    skins->onAfterChange = [&](TZrvSkins*) { ++changes; };
    EXPECT_EQ("Zaror (ozuradev)", skins->SkinName());
    // Construction alone installs the built-in skin, with no SetSkin call.
    EXPECT_EQ("#1E2A38", LabelColour(label));

    EXPECT_TRUE(skins->SetSkin("Graphite"));
    EXPECT_EQ("Graphite", skins->SkinName());
    EXPECT_EQ("#E6E9EC", LabelColour(label));
    EXPECT_EQ(1, changes);

    // An unknown name, a path that leaves the folder and an empty name are all refused, with no
    // change event and no change of the current skin.
    for (const char* bad : {"Nope", "../skins/Graphite", ""}) {
        EXPECT_FALSE(skins->SetSkin(bad)) << bad;
        EXPECT_EQ("Graphite", skins->SkinName());
    }
    EXPECT_EQ(1, changes);
    EXPECT_TRUE(skins->SetSkin("Zaror (ozuradev)"));
    EXPECT_EQ("#1E2A38", LabelColour(label));
    // Destroying the skins object removes its style sheet from the screen.
    skins.reset();
    EXPECT_EQ(desktop, LabelColour(label)) << "the skin leaves the screen with its component";
}

TEST(Skins, ABrokenStyleSheetKeepsTheCurrentSkin) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    test::WriteFile(home.file("skins/Broken.css"), "window { color: ;; }}} @@");
    TZrvSkins skins(home.file("skins"));
    // A style sheet that fails to parse is refused, and the built-in skin stays current.
    EXPECT_FALSE(skins.SetSkin("Broken"));
    EXPECT_EQ("Zaror (ozuradev)", skins.SkinName());
}

} // namespace
