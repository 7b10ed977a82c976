// The skinning component: the skins on offer (one built in, the rest GTK CSS files), switching by
// name.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zrv {

class TZrvSkins;
using TSkinsEvent = std::function<void(TZrvSkins* sender)>;

// The skins found in `folder`: the built-in one first, then every "<name>.css"
// in the folder in alphabetical order (a file named like the built-in skin
// does not add a second entry). Works without a display.
std::vector<std::string> ListSkins(const std::string& folder, const std::string& builtIn);

// The style sheet of the built-in skin, compiled into the program.
const char* BuiltInSkinCss();

// One GTK CSS provider per skin, made on first use; the current one is
// installed on the default screen above the desktop theme.
class TZrvSkins {
public:
    // Starts on the built-in skin (its provider installed at once).
    explicit TZrvSkins(std::string folder = "./data/skins");
    // Takes the skin's provider off the screen.
    ~TZrvSkins();
    TZrvSkins(const TZrvSkins&) = delete;
    TZrvSkins& operator=(const TZrvSkins&) = delete;

    std::vector<std::string> SkinNames() const { return ListSkins(folder_, builtIn_); }
    const std::string& SkinName() const { return current_; }
    const std::string& BuiltInName() const { return builtIn_; }
    const std::string& Folder() const { return folder_; }

    // Switches to a skin and raises onAfterChange. A name that is not on
    // offer, or whose style sheet does not parse, keeps the current skin and
    // raises nothing; false then.
    bool SetSkin(const std::string& name);
    // The style sheet text of a skin on offer ("" when there is none).
    std::string CssText(const std::string& name) const;

    TSkinsEvent onAfterChange;

private:
    std::string folder_, builtIn_, current_;
    std::map<std::string, Glib::RefPtr<Gtk::CssProvider>> providers_;
    Glib::RefPtr<Gtk::CssProvider> installed_;

    Glib::RefPtr<Gtk::CssProvider> Provider(const std::string& name);
    void Install(const Glib::RefPtr<Gtk::CssProvider>& p);
};

} // namespace zrv
