// The colours a skin gives the surfaces the program draws itself (tab strip, fast dial, player
// title).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json_file.h"

namespace zrv {

// The skin the program starts with and that is compiled in.
inline constexpr const char* kBuiltInSkin = "Zaror (ozuradev)";
// Where the skins' colour files live, relative to the current directory.
inline constexpr const char* kSkinFolder = "./data/skins";

// Colours are in the system order blue-green-red: red is the low byte.
inline constexpr uint32_t kColorWhite = 0xFFFFFF;
inline constexpr uint32_t kColorBlack = 0x000000;
inline constexpr uint32_t kFastDialBackgroundDefault = 10066329; // #999999
inline constexpr uint32_t kPlayerBackgroundDefault = 12222561;   // #6180BA

// The colour file of a skin: <folder>/<name>.jso. Empty for a name that is
// no plain file name (a "/" in it, "." or ".."), so a stored setting cannot
// point outside the skin folder.
std::string SkinColorFile(const std::string& skinName, const std::string& folder = kSkinFolder);

class TZrvSkinManager {
public:
    // Drops the previous colours; reads the file leniently. A missing file
    // counts as an empty one (all defaults), a file that is not JSON leaves
    // nothing loaded (all defaults as well).
    void load(const std::string& filename);
    // The same for text already in memory.
    void loadText(const std::string& text);
    bool loaded() const { return skin.has_value(); }

    // The colour at a dotted path: "#RRGGBB" or "$BBGGRR" (hex digits in
    // either case); anything else gives `def`.
    uint32_t getColor(const std::string& path, uint32_t def) const;
    // The same colour as CSS text "#RRGGBB", upper case.
    std::string getCssColor(const std::string& path, uint32_t def) const;

private:
    std::optional<Json> skin;
};

// "#RRGGBB" of a colour in system order.
std::string ColorToCss(uint32_t color);

// The ten colours of the tab strip. Each unset colour of the active tab
// falls back to the inactive one, each of the hot tab to the active one.
struct TZrvTabColors {
    uint32_t Background;
    uint32_t TabInActive, TxtInActive, BrdInActive;
    uint32_t TabActive, TxtActive, BrdActive;
    uint32_t TabHot, TxtHot, BrdHot;
};
TZrvTabColors ReadTabColors(const TZrvSkinManager& skin);

} // namespace zrv
