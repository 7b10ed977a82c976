// Keyboard shortcuts: the key table, with a Cyrillic layout too.
#include "app/shortcuts.h"

#include <gtest/gtest.h>

using namespace zrv;
using namespace zrv::keysym;

namespace {

struct KeyCase {
    const char* what;
    // Rows fill TKeyPress by position; going by the labels, the order is keyval, Ctrl, Shift, Alt.
    // The Cyrillic rows add a fifth value: the Latin letter on the same physical key.
    TKeyPress key;
    TShortcut expect;
};

// These keyvals are not Latin letters, so a match on them has to come from the fifth TKeyPress
// value. The "Cyrillic letter alone" row shows that this still needs Ctrl.
constexpr unsigned kCyrillicIe = 0x6c5;  // the Cyrillic letter on the T key
constexpr unsigned kCyrillicTse = 0x6c3; // ... on the W key
constexpr unsigned kCyrillicA = 0x6c1;   // ... on the F key

// Both spellings of Ctrl+Shift+T reopen a tab. Shift+Tab counts whether it arrives as ISO_Left_Tab
// or as Tab, and zoom takes main-row and keypad keys alike. The None rows are keys the page or the
// address field keeps, such as Ctrl+Left, Ctrl+X and Alt+F5.
const KeyCase kKeys[] = {
    {"Ctrl+T", {'t', true}, TShortcut::NewTab},
    {"Ctrl+W", {'w', true}, TShortcut::CloseTab},
    {"Ctrl+Shift+T", {'T', true, true}, TShortcut::ReopenClosedTab},
    {"Ctrl+Shift+T, lower-case keyval", {'t', true, true}, TShortcut::ReopenClosedTab},
    {"Ctrl+L", {'l', true}, TShortcut::FocusAddress},
    {"Ctrl+R", {'r', true}, TShortcut::Reload},
    {"Ctrl+Tab", {kTab, true}, TShortcut::NextTab},
    {"Ctrl+Shift+Tab", {kIsoLeftTab, true, true}, TShortcut::PrevTab},
    {"Ctrl+Shift+Tab as Tab", {kTab, true, true}, TShortcut::PrevTab},
    {"Ctrl+PageDown", {kPageDown, true}, TShortcut::NextTab},
    {"Ctrl+PageUp", {kPageUp, true}, TShortcut::PrevTab},
    {"Alt+Left", {kLeft, false, false, true}, TShortcut::Back},
    {"Alt+Right", {kRight, false, false, true}, TShortcut::Forward},
    {"Alt+keypad Left", {kKpLeft, false, false, true}, TShortcut::Back},
    {"Ctrl+F", {'f', true}, TShortcut::Find},
    {"Ctrl+F in Cyrillic", {kCyrillicA, true, false, false, 'f'}, TShortcut::Find},
    {"Ctrl+plus with Shift", {kPlus, true, true}, TShortcut::ZoomIn},
    {"Ctrl+= (plus key without Shift)", {kEqual, true}, TShortcut::ZoomIn},
    {"Ctrl+keypad plus", {kKpAdd, true}, TShortcut::ZoomIn},
    {"Ctrl+minus", {kMinus, true}, TShortcut::ZoomOut},
    {"Ctrl+Shift+minus", {kUnderscore, true, true}, TShortcut::ZoomOut},
    {"Ctrl+keypad minus", {kKpSubtract, true}, TShortcut::ZoomOut},
    {"Ctrl+0", {kZero, true}, TShortcut::ZoomReset},
    {"Ctrl+keypad 0", {kKp0, true}, TShortcut::ZoomReset},
    // Keys that belong to the page or the address field.
    {"minus alone", {kMinus}, TShortcut::None},
    {"F alone", {'f'}, TShortcut::None},
    {"Ctrl+Shift+F", {'F', true, true}, TShortcut::None},
    {"Ctrl+Alt+0", {kZero, true, false, true}, TShortcut::None},
    {"T alone", {'t'}, TShortcut::None},
    {"Tab alone", {kTab}, TShortcut::None},
    {"Left alone", {kLeft}, TShortcut::None},
    {"Ctrl+Left (word jump)", {kLeft, true}, TShortcut::None},
    {"Shift+Alt+Left", {kLeft, false, true, true}, TShortcut::None},
    {"Ctrl+Alt+T", {'t', true, false, true}, TShortcut::None},
    {"Ctrl+Shift+W", {'W', true, true}, TShortcut::None},
    {"Ctrl+Shift+R", {'R', true, true}, TShortcut::None},
    {"Ctrl+X", {'x', true}, TShortcut::None},
    {"F5", {kF5}, TShortcut::Reload},
    {"Ctrl+F5", {kF5, true}, TShortcut::Reload},
    {"Alt+F5", {kF5, false, false, true}, TShortcut::None},
    // A Cyrillic layout: the physical key counts.
    {"Ctrl+T in Cyrillic", {kCyrillicIe, true, false, false, 't'}, TShortcut::NewTab},
    {"Ctrl+Shift+T in Cyrillic", {kCyrillicIe, true, true, false, 'T'}, TShortcut::ReopenClosedTab},
    {"Ctrl+W in Cyrillic", {kCyrillicTse, true, false, false, 'w'}, TShortcut::CloseTab},
    {"Cyrillic letter alone", {kCyrillicIe, false, false, false, 't'}, TShortcut::None},
};

} // namespace

// Each row is checked on its own, and the label streamed after EXPECT_EQ names a failing row.
TEST(Shortcuts, KeyTable) {
    for (const KeyCase& c : kKeys)
        EXPECT_EQ(c.expect, ShortcutFor(c.key)) << c.what;
}
