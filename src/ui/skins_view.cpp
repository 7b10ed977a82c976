// Lists the skins, loads each one's style sheet into its own CSS provider and installs the chosen
// one.
#include "ui/skins_view.h"

#include <glib.h>

#include <algorithm>

#include "core/log.h"
#include "ui/skin_manager.h"

namespace zrv {

namespace {

// The built-in skin, "Zaror (ozuradev)": cool blue-grey chrome around white
// content, matching its colour file.
const char* const kBuiltInCss = R"css(
/* Zaror (ozuradev): the built-in skin */
@define-color zrv_chrome #DDE3EA;
@define-color zrv_chrome_dark #C9D3DE;
@define-color zrv_border #A7B4C2;
@define-color zrv_text #1E2A38;
@define-color zrv_accent #4A76A8;
@define-color zrv_hover #E4EAF1;

window, .background { background-color: #F4F6F9; color: @zrv_text; }
#zrv-title-row, .zrv-title-row { background-color: @zrv_chrome; }
#zrv-navbar { background-color: #EEF2F6; border-bottom: 1px solid @zrv_border; }
#zrv-navbar button { border-radius: 4px; min-height: 24px; padding: 2px 6px; }
#zrv-navbar button:hover { background-color: @zrv_hover; background-image: none; }
button { color: @zrv_text; }
button:checked { background-color: @zrv_chrome_dark; background-image: none; }
entry { border-radius: 4px; border-color: @zrv_border; }
entry:focus { border-color: @zrv_accent; box-shadow: inset 0 0 0 1px @zrv_accent; }
entry selection, treeview:selected, iconview:selected,
list row:selected { background-color: @zrv_accent; color: #FFFFFF; }
menu, .menu { background-color: #FFFFFF; border: 1px solid @zrv_border; }
menuitem { padding: 4px 12px; color: @zrv_text; }
menuitem:hover { background-color: @zrv_accent; color: #FFFFFF; }
menuitem:disabled { color: #8A96A3; }
tooltip, tooltip.background { background-color: #FFFFE8; color: #222222; border: 1px solid #B0A070; }
tooltip * { color: #222222; }
#zrv-about-panel { background-color: #FFFFFF; border: 1px solid @zrv_border; }
#zrv-about-title { background-image: linear-gradient(to bottom, #5C86B8, @zrv_accent); color: #FFFFFF; }
#zrv-about-title label { color: #FFFFFF; }
#zrv-settings-pages { background-color: @zrv_chrome; }
#zrv-settings-pages button { border-radius: 0; }
)css";

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

const char* BuiltInSkinCss() {
    return kBuiltInCss;
}

std::vector<std::string> ListSkins(const std::string& folder, const std::string& builtIn) {
    std::vector<std::string> found;
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
        while (const char* entry = g_dir_read_name(dir)) {
            const std::string file = entry;
            // Only "*.css" files count, and a file named just ".css" has no skin name, so it is
            // skipped.
            if (!EndsWith(file, ".css") || file.size() == 4) continue;
            const std::string name = file.substr(0, file.size() - 4);
            // The built-in name is left out here because it is inserted at the front below, so a
            // file with that name does not list it twice.
            if (name != builtIn) found.push_back(name);
        }
        g_dir_close(dir);
    }
    std::sort(found.begin(), found.end());
    // The built-in skin comes first whatever the sort order, so the list has at least one entry
    // even when the folder cannot be opened.
    found.insert(found.begin(), builtIn);
    return found;
}

TZrvSkins::TZrvSkins(std::string folder)
    : folder_(std::move(folder)), builtIn_(kBuiltInSkin), current_(builtIn_) {
    // The built-in sheet is installed at once, so the screen is styled before any SetSkin call.
    Install(Provider(builtIn_));
}

TZrvSkins::~TZrvSkins() {
    // An empty pointer removes the installed sheet from the screen and installs nothing in its
    // place.
    Install({});
}

std::string TZrvSkins::CssText(const std::string& name) const {
    // The built-in skin always uses the compiled-in text, even if the folder holds a file with its
    // name.
    if (name == builtIn_) return kBuiltInCss;
    // The same rule as the colour files: a plain file name inside the folder.
    const std::string colourFile = SkinColorFile(name, folder_);
    // SkinColorFile serves only as the name check here; the path it returns is not read.
    if (colourFile.empty()) return "";
    gchar* text = nullptr;
    gsize len = 0;
    const std::string path = folder_ + "/" + name + ".css";
    // An unreadable file gives empty text, which Provider still goes on to load.
    if (!g_file_get_contents(path.c_str(), &text, &len, nullptr)) return "";
    std::string css(text, len);
    g_free(text);
    return css;
}

Glib::RefPtr<Gtk::CssProvider> TZrvSkins::Provider(const std::string& name) {
    auto it = providers_.find(name);
    // Providers are cached by name, so each sheet is parsed once; a refused sheet is not cached
    // and is parsed again on the next request.
    if (it != providers_.end()) return it->second;
    const std::vector<std::string> names = SkinNames();
    // A name outside the list SkinNames() returns gets a null provider, so SetSkin reports false
    // for it.
    if (std::find(names.begin(), names.end(), name) == names.end()) return {};
    const std::string css = CssText(name);
    auto p = Gtk::CssProvider::create();
    try {
        // gtkmm reports a sheet it cannot parse by throwing Glib::Error; that skin is logged and
        // refused.
        p->load_from_data(css);
    } catch (const Glib::Error& e) {
        LogInfo(ELogDomain::App, "Skin " + name + " refused: " + e.what().raw());
        return {};
    }
    providers_[name] = p;
    return p;
}

void TZrvSkins::Install(const Glib::RefPtr<Gtk::CssProvider>& p) {
    auto screen = Gdk::Screen::get_default();
    // Without a default screen nothing changes, and installed_ keeps its old value.
    if (!screen) return;
    // Removing the old sheet first keeps one skin sheet on the screen at a time. The application
    // priority places it above the theme's own rules.
    if (installed_) Gtk::StyleContext::remove_provider_for_screen(screen, installed_);
    installed_ = p;
    if (p)
        Gtk::StyleContext::add_provider_for_screen(screen, p,
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

bool TZrvSkins::SetSkin(const std::string& name) {
    auto p = Provider(name);
    // On failure current_ and the installed sheet stay as they were, and onAfterChange is not
    // raised.
    if (!p) return false;
    current_ = name;
    Install(p);
    // Listeners run only after current_ is updated and the new sheet is installed, so they see the
    // switched skin.
    if (onAfterChange) onAfterChange(this);
    return true;
}

} // namespace zrv
