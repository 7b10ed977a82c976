// The settings page's widgets over the model: pages, folder chooser, exit flags, extension
// switches.
#include "bridge/plugin_settings_view.h"

#include <glib.h>

#include <cmath>

#include "core/log.h"

namespace zrv {

namespace {

// Any exception from a button handler is logged here rather than left to escape out of the GTK
// signal callback.
template <class F> void Dispatch(F&& f) {
    try {
        f();
    } catch (...) {
        LogInfo(ELogDomain::Bridge,
                std::string("plugin settings: a handler failed: ") + CurrentExceptionText());
    }
}

// Gives the page buttons a flat look, a fixed 170 × 34 size and no keyboard focus.
void PageButton(Gtk::ToggleButton& b, const char* caption) {
    b.set_label(caption);
    b.set_relief(Gtk::RELIEF_NONE);
    b.set_size_request(170, 34);
    b.set_can_focus(false);
}

} // namespace

TFrameSettings::TFrameSettings(TSettingsRegistry& settings, const std::string& scriptInfoFile)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), TPluginSettingsModel(settings, scriptInfoFile) {
    set_name("zrv-settings");
    override_font(Pango::FontDescription("Sans 9"));
    // The real dialog is only the default. Code that replaces RunFolderChooser takes over what
    // sButton1Click receives.
    RunFolderChooser = [this] { return ChooseWithDialog(); };

    column_.set_name("zrv-settings-pages");
    PageButton(btnTabGeneral, kTabGeneral);
    PageButton(btnTabNetwork, kTabNetwork);
    PageButton(btnTabVKExt, kTabVKExt);
    // The general page is marked active here to match the visible child chosen after
    // show_all_children.
    btnTabGeneral.set_active(true);
    column_.pack_start(btnTabGeneral, Gtk::PACK_SHRINK);
    column_.pack_start(btnTabNetwork, Gtk::PACK_SHRINK);
    column_.pack_start(btnTabVKExt, Gtk::PACK_SHRINK);
    pack_start(column_, Gtk::PACK_SHRINK);

    // General page.
    TSMainSettings.set_border_width(16);
    TSMainSettings.set_spacing(6);
    dirCaption_.set_text(kDownloadDirLabel);
    dirCaption_.set_halign(Gtk::ALIGN_START);
    lblDownloadDir.set_halign(Gtk::ALIGN_START);
    lblDownloadDir.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    lblDownloadDir.set_selectable(true);
    lblDownloadDir.set_can_focus(false);
    sButton1.set_label(kChangeDir);
    sButton2.set_label(kDefaultDir);
    dirButtons_.set_spacing(6);
    dirButtons_.pack_start(sButton1, Gtk::PACK_SHRINK);
    dirButtons_.pack_start(sButton2, Gtk::PACK_SHRINK);
    cbClearTrash.set_label(kClearTrashText);
    cbClearTabs.set_label(kClearTabsText);
    TSMainSettings.pack_start(dirCaption_, Gtk::PACK_SHRINK);
    TSMainSettings.pack_start(lblDownloadDir, Gtk::PACK_SHRINK);
    TSMainSettings.pack_start(dirButtons_, Gtk::PACK_SHRINK);
    TSMainSettings.pack_start(cbClearTrash, Gtk::PACK_SHRINK, 8);
    TSMainSettings.pack_start(cbClearTabs, Gtk::PACK_SHRINK);

    // Extension page.
    store_ = Gtk::ListStore::create(cols_);
    // One row per ScriptInfo entry, in the same order. The selection handler below depends on
    // this, because it passes the row's index straight to Select.
    for (const TScriptInfo& s : ScriptInfo())
        (*store_->append())[cols_.name] = s.name;
    PluginList.set_model(store_);
    PluginList.append_column("", cols_.name);
    PluginList.set_headers_visible(false);
    listScroll_.add(PluginList);
    listScroll_.set_size_request(220, -1);
    listScroll_.set_shadow_type(Gtk::SHADOW_IN);
    VKExtImage.set_size_request(200, 200);
    VKExtTitle.set_text(kExtTitleEmpty);
    VKExtTitle.set_halign(Gtk::ALIGN_START);
    VKExtTitle.override_font(Pango::FontDescription("Sans Bold 11"));
    VKExtDescr.set_editable(false);
    VKExtDescr.set_cursor_visible(false);
    VKExtDescr.set_wrap_mode(Gtk::WRAP_WORD);
    VKExtDescr.set_size_request(-1, 80);
    VKExtEnable.set_label(kExtSwitchOff);
    VKExtEnable.set_halign(Gtk::ALIGN_START);
    extInfo_.set_spacing(6);
    extInfo_.pack_start(VKExtImage, Gtk::PACK_SHRINK);
    extInfo_.pack_start(VKExtTitle, Gtk::PACK_SHRINK);
    extInfo_.pack_start(VKExtDescr, Gtk::PACK_EXPAND_WIDGET);
    extInfo_.pack_start(VKExtEnable, Gtk::PACK_SHRINK);
    TSExtensionsVK.set_border_width(16);
    TSExtensionsVK.set_spacing(12);
    TSExtensionsVK.pack_start(listScroll_, Gtk::PACK_SHRINK);
    TSExtensionsVK.pack_start(extInfo_, Gtk::PACK_EXPAND_WIDGET);

    ConfigPages.add(TSMainSettings, "general");
    ConfigPages.add(TSExtensionsVK, "extensions");
    pack_start(ConfigPages, Gtk::PACK_EXPAND_WIDGET);

    // set_active emits toggled, and without the guard the handlers would write the values straight
    // back. An unset ClearTrash, which reads as 1, would then be stored as 1.
    refreshing_ = true;
    cbClearTrash.set_active(ClearTrash());
    cbClearTabs.set_active(ClearTabs());
    refreshing_ = false;

    // Only these two handlers go through Dispatch; the other signal handlers call the model
    // directly.
    sButton1.signal_clicked().connect([this] { Dispatch([this] { sButton1Click(); }); });
    sButton2.signal_clicked().connect([this] { Dispatch([this] { sButton2Click(); }); });
    cbClearTrash.signal_toggled().connect([this] {
        if (!refreshing_) SetClearTrash(cbClearTrash.get_active());
    });
    cbClearTabs.signal_toggled().connect([this] {
        if (!refreshing_) SetClearTabs(cbClearTabs.get_active());
    });
    // On a toggle button, set_active emits clicked as well as toggled. The guard keeps the
    // set_active calls made inside the page switchers from re-entering them.
    btnTabGeneral.signal_clicked().connect([this] {
        if (!refreshing_) btnTabGeneralClick();
    });
    btnTabVKExt.signal_clicked().connect([this] {
        if (!refreshing_) btnTabVKExtClick();
    });
    PluginList.get_selection()->signal_changed().connect([this] {
        auto it = PluginList.get_selection()->get_selected();
        // The first index of the row's path is its position in the store, and therefore in
        // ScriptInfo. An empty selection passes -1.
        Select(it ? store_->get_path(it)[0] : -1);
    });
    VKExtEnable.signal_toggled().connect([this] {
        if (!refreshing_) SwitchToggled(VKExtEnable.get_active());
    });

    // The network page does nothing yet and the extension page is not
    // offered; no show_all of an owner may bring them back.
    btnTabNetwork.set_no_show_all(true);
    btnTabVKExt.set_no_show_all(true);
    show_all_children();
    ConfigPages.set_visible_child(TSMainSettings);
    // Fills the widgets from the model for the first time, which the base constructor's call could
    // not do.
    Changed();
}

void TFrameSettings::Changed() {
    // While the guard is set, the switch's set_active below does not reach SwitchToggled and store
    // the value again.
    refreshing_ = true;
    lblDownloadDir.set_text(DownloadDir());
    lblDownloadDir.set_tooltip_text(DownloadDir());
    // When nothing is selected, the title, description and picture keep whatever they showed
    // before; only the switch is greyed out.
    if (Selected() >= 0) {
        const TScriptInfo& s = ScriptInfo()[static_cast<size_t>(Selected())];
        VKExtTitle.set_text(s.name);
        VKExtDescr.get_buffer()->set_text(s.description);
        VKExtImage.set(ExtensionImage(s.imageID));
    }
    VKExtEnable.set_sensitive(Selected() >= 0);
    // With nothing selected, SwitchDown is false and the caption is kExtSwitchOff.
    VKExtEnable.set_active(SwitchDown());
    VKExtEnable.set_label(SwitchCaption());
    refreshing_ = false;
}

void TFrameSettings::sButton1Click() {
    // The chooser may have been cleared, in which case the button does nothing.
    if (!RunFolderChooser) return;
    // A cancelled chooser returns nothing, and the stored folder is left untouched.
    if (std::optional<std::string> folder = RunFolderChooser()) ChooseDownloadDir(*folder);
}

void TFrameSettings::sButton2Click() {
    // The empty folder this stores is turned back into the default folder by configDownloadDir.
    ResetDownloadDir();
}

void TFrameSettings::btnTabGeneralClick() {
    // Clicking the already active tab turns it off; setting both states here puts it back on. The
    // guard keeps these calls from re-running the handler.
    refreshing_ = true;
    btnTabGeneral.set_active(true);
    btnTabVKExt.set_active(false);
    refreshing_ = false;
    ConfigPages.set_visible_child(TSMainSettings);
}

void TFrameSettings::btnTabVKExtClick() {
    refreshing_ = true;
    btnTabGeneral.set_active(false);
    btnTabVKExt.set_active(true);
    refreshing_ = false;
    ConfigPages.set_visible_child(TSExtensionsVK);
}

// Runs a modal folder dialog, tied to the toplevel window when there is one, that starts in the
// desktop folder or else the home folder. Cancelling, closing the dialog or getting an empty
// filename all give nothing.
std::optional<std::string> TFrameSettings::ChooseWithDialog() {
    Gtk::FileChooserDialog dlg(kChooseFolder, Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
    if (auto* top = dynamic_cast<Gtk::Window*>(get_toplevel())) dlg.set_transient_for(*top);
    dlg.add_button("_Отмена", Gtk::RESPONSE_CANCEL);
    dlg.add_button("_Выбрать", Gtk::RESPONSE_OK);
    const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    dlg.set_current_folder(desktop ? desktop : g_get_home_dir());
    if (dlg.run() != Gtk::RESPONSE_OK) return std::nullopt;
    const std::string folder = dlg.get_filename();
    if (folder.empty()) return std::nullopt;
    return folder;
}

Glib::RefPtr<Gdk::Pixbuf> TFrameSettings::ExtensionImage(int imageID) {
    // Drawn rather than shipped: a tile in a colour of its own with a puzzle
    // piece, the usual sign of an extension.
    static const double hues[][3] = {{0.29, 0.46, 0.66}, {0.85, 0.45, 0.2}, {0.3, 0.62, 0.4},
                                     {0.55, 0.35, 0.7},  {0.2, 0.6, 0.7},   {0.75, 0.3, 0.35}};
    // The colour is picked by |imageID| mod 6. For example, -1 picks the second colour and 8 picks
    // the third.
    const auto& c = hues[static_cast<size_t>(std::abs(imageID)) % 6];
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 200, 200);
    auto cr = Cairo::Context::create(surface);
    auto g = Cairo::LinearGradient::create(0, 0, 200, 200);
    // The gradient runs from a lighter shade (+0.1) at the top left to 60% of the colour at the
    // bottom right.
    g->add_color_stop_rgb(0, c[0] + 0.1, c[1] + 0.1, c[2] + 0.1);
    g->add_color_stop_rgb(1, c[0] * 0.6, c[1] * 0.6, c[2] * 0.6);
    cr->set_source(g);
    cr->rectangle(0, 0, 200, 200);
    cr->fill();
    cr->set_source_rgba(1, 1, 1, 0.9);
    // A white body with knobs above it at (100,62) and to its right at (153,110), just past its
    // edges at y 70 and x 145.
    cr->rectangle(55, 70, 90, 80);
    cr->fill();
    cr->arc(100, 62, 16, 0, 2 * M_PI);
    cr->fill();
    cr->arc(153, 110, 16, 0, 2 * M_PI);
    cr->fill();
    cr->set_source_rgb(c[0], c[1], c[2]);
    // The notch on the left edge is filled with the flat base colour rather than the gradient.
    cr->arc(55, 110, 14, 0, 2 * M_PI);
    cr->fill();
    // Copies the whole 200 × 200 surface into the returned pixbuf.
    return Gdk::Pixbuf::create(surface, 0, 0, 200, 200);
}

} // namespace zrv
