// Keyboard shortcuts: the key table, with a Cyrillic layout too.
#include "app/shortcuts.h"

#include <gtest/gtest.h>

using namespace zrv;
using namespace zrv::keysym;

namespace {

struct KeyCase {
    const char* what;
    TKeyPress key;
    TShortcut expect;
};

constexpr unsigned kCyrillicIe = 0x6c5; // the Cyrillic letter on the T key
constexpr unsigned kCyrillicTse = 0x6c3; // ... on the W key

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
    // Keys that belong to the page or the address field.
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

TEST(Shortcuts, KeyTable) {
    for (const KeyCase& c : kKeys)
        EXPECT_EQ(c.expect, ShortcutFor(c.key)) << c.what;
}
