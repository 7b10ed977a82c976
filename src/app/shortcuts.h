// Keyboard shortcuts of the main window: which key combination runs which browser command.
#pragma once

namespace zrv {

enum class TShortcut {
    None,
    NewTab,
    CloseTab,
    ReopenClosedTab,
    FocusAddress,
    NextTab,
    PrevTab,
    Reload,
    Back,
    Forward,
    Find,
    ZoomIn,
    ZoomOut,
    ZoomReset,
};

// X key symbols the shortcuts use (the values GDK reports as keyval).
namespace keysym {
inline constexpr unsigned kTab = 0xff09, kIsoLeftTab = 0xfe20;
inline constexpr unsigned kLeft = 0xff51, kRight = 0xff53, kKpLeft = 0xff96, kKpRight = 0xff98;
inline constexpr unsigned kPageUp = 0xff55, kPageDown = 0xff56;
inline constexpr unsigned kF5 = 0xffc2;
inline constexpr unsigned kPlus = 0x2b, kEqual = 0x3d, kMinus = 0x2d, kUnderscore = 0x5f,
                          kZero = 0x30, kKpAdd = 0xffab, kKpSubtract = 0xffad, kKp0 = 0xffb0,
                          kKpInsert = 0xff9e;
} // namespace keysym

struct TKeyPress {
    unsigned keyval = 0;
    bool ctrl = false, shift = false, alt = false;
    // The same physical key in the first (Latin) keyboard layout, so Ctrl+T
    // works while a Cyrillic layout is active; 0 when unknown.
    unsigned latinKeyval = 0;
};

TShortcut ShortcutFor(const TKeyPress& key);

} // namespace zrv
