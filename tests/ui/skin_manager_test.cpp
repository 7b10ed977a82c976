// Skin colour files: both colour notations, defaults, the tab colour chain, and the shipped skins.
#include "ui/skin_manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

using namespace zrv;

namespace {

// Stored colours keep red in the low byte, so this default's CSS form is "#563412": the 0x56 byte
// is red and 0x12 is blue.
constexpr uint32_t kDef = 0x123456;
constexpr uint32_t kRed = 0x0000FF; // system order: red is the low byte

TZrvSkinManager FromText(const std::string& text) {
    TZrvSkinManager m;
    m.loadText(text);
    return m;
}

} // namespace

// "#RRGGBB" is stored byte-reversed and "$BBGGRR" as it is: "#12aBcD" gives 0xCDAB12 and "$12aBcD"
// gives 0x12ABCD. Both notations accept lower case, and the CSS form always comes out in upper
// case.
TEST(SkinManager, ColourNotations) {
    test::TempHome home;
    struct Case {
        const char* json; // the value of "A.B"
        uint32_t color;
        const char* css;
    } cases[] = {
        {R"("#FF0000")", kRed, "#FF0000"},
        {R"("$0000FF")", kRed, "#FF0000"},
        {R"("#ff0000")", kRed, "#FF0000"},
        {R"("#12aBcD")", 0xCDAB12, "#12ABCD"},
        {R"("$12aBcD")", 0x12ABCD, "#CDAB12"},
        {R"("#000000")", 0, "#000000"},
        // Everything else is the default.
        {R"("#F00")", kDef, "#563412"},
        {R"("red")", kDef, "#563412"},
        {R"("#FF00000")", kDef, "#563412"},
        {R"("#GG0000")", kDef, "#563412"},
        {R"("#-FFFFF")", kDef, "#563412"},
        {R"(" FF0000")", kDef, "#563412"},
        {R"("%FF0000")", kDef, "#563412"},
        {R"("#ФФ0000")", kDef, "#563412"}, // seven characters, not seven hex digits
        {R"(255)", kDef, "#563412"},
        {R"(null)", kDef, "#563412"},
        {R"({"C":"#FF0000"})", kDef, "#563412"},
    };
    for (const auto& c : cases) {
        // Each value is wrapped as {"A":{"B":value}}, so every case reads the key A.B.
        TZrvSkinManager m = FromText(std::string(R"({"A":{"B":)") + c.json + "}}");
        // A value that is not a colour still leaves the file loaded; only that colour falls back
        // to the default.
        ASSERT_TRUE(m.loaded()) << c.json;
        EXPECT_EQ(m.getColor("A.B", kDef), c.color) << c.json;
        EXPECT_EQ(m.getCssColor("A.B", kDef), c.css) << c.json;
    }
}

TEST(SkinManager, FilesMissingOrBrokenGiveDefaults) {
    test::TempHome home;
    TZrvSkinManager m;
    EXPECT_EQ(m.getColor("Player.Title", kDef), kDef); // nothing loaded yet

    // The parser accepts trailing commas and a // comment.
    test::WriteFile(home.file("good.jso"), R"({"Player":{"Title":"#FF0000",},} // lenient)");
    m.load(home.file("good.jso"));
    EXPECT_EQ(m.getColor("Player.Title", kDef), kRed);
    EXPECT_EQ(m.getColor("Player.Background", kDef), kDef);

    // A missing file counts as loaded but leaves no colours at all.
    m.load(home.file("missing.jso")); // drops the previous colours
    EXPECT_TRUE(m.loaded());
    EXPECT_EQ(m.getColor("Player.Title", kDef), kDef);

    test::WriteFile(home.file("broken.jso"), R"({"Player":{"Title":"#FF0000")");
    m.load(home.file("good.jso"));
    // A broken file after a good one clears loaded() and also drops the good file's colours.
    m.load(home.file("broken.jso"));
    EXPECT_FALSE(m.loaded());
    EXPECT_EQ(m.getCssColor("Player.Title", kDef), "#563412");
}

TEST(SkinManager, TabColoursFallBackAlongTheChain) {
    test::TempHome home;
    // Only the inactive tab colour is set: the active and hot tab colours fall back to it, the
    // background falls back to white and the hot text to black.
    TZrvTabColors c = ReadTabColors(FromText(R"({"Tab":{"Tab":{"InActive":"#EEEEEE"}}})"));
    EXPECT_EQ(c.Background, kColorWhite);
    EXPECT_EQ(c.TabInActive, 0xEEEEEEu);
    EXPECT_EQ(c.TabActive, 0xEEEEEEu);
    EXPECT_EQ(c.TabHot, 0xEEEEEEu);
    EXPECT_EQ(c.TxtHot, kColorBlack);

    c = ReadTabColors(FromText(R"({"Tab":{"Txt":{"InActive":"#010203","Active":"$0A0B0C"},
                                        "Brd":{"Hot":"#0000FF"}}})"));
    EXPECT_EQ(c.TxtInActive, 0x030201u);
    EXPECT_EQ(c.TxtActive, 0x0A0B0Cu);
    // "#010203" is stored as 0x030201, while "$0A0B0C" stays as written, and the hot text takes
    // its colour from the active text.
    EXPECT_EQ(c.TxtHot, 0x0A0B0Cu); // from the active colour, not the inactive one
    EXPECT_EQ(c.BrdActive, kColorBlack);
    // "#0000FF", pure blue, is stored as 0xFF0000.
    EXPECT_EQ(c.BrdHot, 0xFF0000u);
}

TEST(SkinManager, ColourFileNamesStayInTheSkinFolder) {
    test::TempHome home;
    // Without a folder argument the name resolves under ./data/skins.
    EXPECT_EQ(SkinColorFile(kBuiltInSkin), "./data/skins/Zaror (ozuradev).jso");
    EXPECT_EQ(SkinColorFile("Mint", "/x"), "/x/Mint.jso");
    // Empty names, dot names and any name with a slash all give an empty path.
    for (const char* bad : {"", ".", "..", "../../etc/passwd", "a/b"})
        EXPECT_EQ(SkinColorFile(bad), "") << bad;
}

TEST(SkinManager, ShippedSkinsSetEveryColour) {
    test::TempHome home;
    namespace fs = std::filesystem;
    const char* keys[] = {"Tab.Background",   "Tab.Tab.InActive",    "Tab.Txt.InActive",
                          "Tab.Brd.InActive", "Tab.Tab.Active",      "Tab.Txt.Active",
                          "Tab.Brd.Active",   "Tab.Tab.Hot",         "Tab.Txt.Hot",
                          "Tab.Brd.Hot",      "FastDial.Background", "Player.Background",
                          "Player.Title"};
    const fs::path folder = fs::path(ZRV_RUN_DIR) / "data" / "skins";
    // The built-in skin's colour file must exist among the shipped ones.
    ASSERT_TRUE(fs::exists(SkinColorFile(kBuiltInSkin, folder.string())));
    int skins = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".jso") continue;
        ++skins;
        TZrvSkinManager m;
        m.load(e.path().string());
        ASSERT_TRUE(m.loaded()) << e.path();
        for (const char* k : keys)
            EXPECT_EQ(m.getColor(k, 1), m.getColor(k, 2)) << e.path() << " " << k;
    }
    EXPECT_GE(skins, 3);
}
