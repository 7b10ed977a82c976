// Reading a skin's colour file and its two colour notations.
#include "ui/skin_manager.h"

#include <glib.h>

#include "core/json_path.h"

namespace zrv {

// For example, "Blue" with the default folder gives "./data/skins/Blue.jso". Only the slash and
// NUL are refused here, and the NUL is in the set because of the explicit length of two.
std::string SkinColorFile(const std::string& skinName, const std::string& folder) {
    if (skinName.empty() || skinName == "." || skinName == ".." ||
        skinName.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return "";
    return folder + "/" + skinName + ".jso";
}

void TZrvSkinManager::load(const std::string& filename) {
    // Resetting first means a failed read below leaves loaded() false.
    skin.reset();
    if (filename.empty()) return;
    if (!g_file_test(filename.c_str(), G_FILE_TEST_EXISTS)) {
        // An empty object makes loaded() true while every lookup still falls back to its default.
        skin = Json::object();
        return;
    }
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(filename.c_str(), &contents, &length, nullptr)) return;
    std::string text(contents, length);
    g_free(contents);
    loadText(text);
}

void TZrvSkinManager::loadText(const std::string& text) {
    skin = ParseJsonLenient(text);
}

uint32_t TZrvSkinManager::getColor(const std::string& path, uint32_t def) const {
    if (!skin) return def;
    const Json* v = JsonFind(*skin, path);
    if (!v || !v->is_string()) return def;
    const std::string& s = v->get_ref<const std::string&>();
    // Seven characters; a non-ASCII one would make it more bytes, and could
    // not be a marker or a digit anyway.
    if (s.size() != 7) return def;
    // The six digits are read in the order written, so "#6180BA" gives n = 0x6180BA.
    uint32_t n = 0;
    for (size_t i = 1; i < 7; ++i) {
        int d = g_ascii_xdigit_value(s[i]);
        if (d < 0) return def;
        n = n * 16 + static_cast<uint32_t>(d);
    }
    if (s[0] == '$') return n;
    // Swapping the low and high bytes turns 0x6180BA into 0xBA8061 (12222561,
    // kPlayerBackgroundDefault); "$BA8061" gives that same value unchanged.
    if (s[0] == '#') return ((n & 0xFF) << 16) | (n & 0xFF00) | (n >> 16);
    return def;
}

std::string ColorToCss(uint32_t color) {
    char buf[8];
    // Red, the low byte, is printed first, so 0xBA8061 becomes "#6180BA"; eight bytes hold "#",
    // six digits and the terminator.
    g_snprintf(buf, sizeof buf, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF,
               (color >> 16) & 0xFF);
    return buf;
}

std::string TZrvSkinManager::getCssColor(const std::string& path, uint32_t def) const {
    return ColorToCss(getColor(path, def));
}

TZrvTabColors ReadTabColors(const TZrvSkinManager& skin) {
    TZrvTabColors c{};
    c.Background = skin.getColor("Tab.Background", kColorWhite);
    c.TabInActive = skin.getColor("Tab.Tab.InActive", kColorWhite);
    c.TxtInActive = skin.getColor("Tab.Txt.InActive", kColorBlack);
    c.BrdInActive = skin.getColor("Tab.Brd.InActive", kColorBlack);
    // The reads are ordered so that each fallback is already resolved. A skin that sets only
    // Tab.Tab.InActive thus colours active and hot tabs the same way.
    c.TabActive = skin.getColor("Tab.Tab.Active", c.TabInActive);
    c.TxtActive = skin.getColor("Tab.Txt.Active", c.TxtInActive);
    c.BrdActive = skin.getColor("Tab.Brd.Active", c.BrdInActive);
    c.TabHot = skin.getColor("Tab.Tab.Hot", c.TabActive);
    c.TxtHot = skin.getColor("Tab.Txt.Hot", c.TxtActive);
    c.BrdHot = skin.getColor("Tab.Brd.Hot", c.BrdActive);
    return c;
}

} // namespace zrv
