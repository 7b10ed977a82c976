// Keyboard shortcuts of the main window.
#include "app/shortcuts.h"

namespace zrv {

namespace {

// Letters compare without case: Shift turns 't' into 'T'.
unsigned Lower(unsigned k) {
    return k >= 'A' && k <= 'Z' ? k - 'A' + 'a' : k;
}

TShortcut ForKeyval(unsigned k, bool ctrl, bool shift, bool alt) {
    using namespace keysym;
    // F5 reloads as in every browser; Ctrl+F5 and Shift+F5 too.
    if (k == kF5) return alt ? TShortcut::None : TShortcut::Reload;
    if (ctrl && !alt) {
        switch (Lower(k)) {
        case 't':
            return shift ? TShortcut::ReopenClosedTab : TShortcut::NewTab;
        case 'w':
            return shift ? TShortcut::None : TShortcut::CloseTab;
        case 'l':
            return shift ? TShortcut::None : TShortcut::FocusAddress;
        case 'r':
            return shift ? TShortcut::None : TShortcut::Reload;
        case 'f':
            return shift ? TShortcut::None : TShortcut::Find;
        // Plus shares its key with "=" and is often typed without Shift.
        case kPlus:
        case kEqual:
        case kKpAdd:
            return TShortcut::ZoomIn;
        case kMinus:
        case kUnderscore:
        case kKpSubtract:
            return TShortcut::ZoomOut;
        case kZero:
        case kKp0:
        case kKpInsert: // keypad 0 with Num Lock off
            return shift ? TShortcut::None : TShortcut::ZoomReset;
        case kTab:
            return shift ? TShortcut::PrevTab : TShortcut::NextTab;
        case kIsoLeftTab: // what Shift+Tab reports
            return TShortcut::PrevTab;
        case kPageDown:
            return shift ? TShortcut::None : TShortcut::NextTab;
        case kPageUp:
            return shift ? TShortcut::None : TShortcut::PrevTab;
        default:
            return TShortcut::None;
        }
    }
    if (alt && !ctrl && !shift) {
        if (k == kLeft || k == kKpLeft) return TShortcut::Back;
        if (k == kRight || k == kKpRight) return TShortcut::Forward;
    }
    return TShortcut::None;
}

} // namespace

TShortcut ShortcutFor(const TKeyPress& key) {
    TShortcut s = ForKeyval(key.keyval, key.ctrl, key.shift, key.alt);
    if (s == TShortcut::None && key.latinKeyval != 0 && key.latinKeyval != key.keyval)
        s = ForKeyval(key.latinKeyval, key.ctrl, key.shift, key.alt);
    return s;
}

} // namespace zrv
