// Builds the About page, draws its picture and icon, and moves the panel by its title row.
#include "ui/about_view.h"

#include <cmath>

#include "core/log.h"

namespace zrv {

namespace {

// The page's own look, below the skins so a skin can restyle it.
void Style(Gtk::Widget& w, const std::string& css) {
    auto p = Gtk::CssProvider::create();
    p->load_from_data(css);
    w.get_style_context()->add_provider(p, GTK_STYLE_PROVIDER_PRIORITY_THEME);
}

// An eighth note: head and stem, with its flag.
void Note(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double s) {
    // The outer save and restore confine the translate and scale to this note. The head is centred
    // on (x, y) at scale s and drawn in the caller's current source.
    cr->save();
    cr->translate(x, y);
    cr->scale(s, s);
    // Only the arc is built under the stretch. After restore the path keeps its ellipse shape, 13
    // wide and 10 tall, while the fill and later shapes use the unstretched space.
    cr->save();
    cr->scale(1.3, 1.0);
    cr->arc(0, 0, 5, 0, 2 * M_PI);
    cr->restore();
    cr->fill();
    // The stem is 2 wide and 26 tall and rises from the head's right side.
    cr->rectangle(5.2, -26, 2, 26);
    cr->fill();
    // The flag is a closed curved shape hanging from the top of the stem down its right side.
    cr->move_to(7.2, -26);
    cr->curve_to(10, -20, 16, -18, 13, -9);
    cr->curve_to(13, -15, 10, -17, 7.2, -18);
    cr->fill();
    cr->restore();
}

// Keeps exceptions from user callbacks out of GTK's signal emission, which runs through C code,
// and logs them instead.
template <class F> void Dispatch(F&& f) {
    try {
        f();
    } catch (...) {
        LogInfo(ELogDomain::App, std::string("About box action failed: ") + CurrentExceptionText());
    }
}

} // namespace

TFrameAbout::TFrameAbout() {
    set_name("zrv-about");
    set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    add(layout_);
    // A Gtk::Layout lets the panel sit at any position. It stays at (0,0) until the first size
    // allocation centres it.
    layout_.put(panel_, 0, 0);

    panel_.set_name("zrv-about-panel");
    Style(panel_, "#zrv-about-panel { background-color: #FFFFFF; border: 1px solid #A7B4C2; }");
    Style(title_, "#zrv-about-title { background-image: linear-gradient(to bottom, #6A8FBF, "
                  "#4A76A8); } #zrv-about-title label { color: #FFFFFF; }");
    panel_.set_size_request(kPanelW, kPanelH);
    panel_.add(panelBox_);

    title_.set_name("zrv-about-title");
    // These events must be enabled for the press, motion and release handlers below to receive
    // anything.
    title_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
    Style(caption_, "label { color: #FFFFFF; }");
    caption_.set_markup(std::string("<b>") + kAboutCaption + "</b>");
    caption_.override_font(Pango::FontDescription("Sans Bold 8"));
    caption_.set_halign(Gtk::ALIGN_START);
    caption_.set_margin_start(8);
    caption_.set_margin_top(3);
    caption_.set_margin_bottom(3);
    title_.add(caption_);
    title_.signal_button_press_event().connect(sigc::mem_fun(*this, &TFrameAbout::TitlePress));
    title_.signal_motion_notify_event().connect(sigc::mem_fun(*this, &TFrameAbout::TitleMotion));
    title_.signal_button_release_event().connect(sigc::mem_fun(*this, &TFrameAbout::TitleRelease));
    panelBox_.pack_start(title_, Gtk::PACK_SHRINK);

    picture_.set_size_request(164, 314);
    picture_.signal_draw().connect(sigc::mem_fun(*this, &TFrameAbout::DrawPicture));
    body_.pack_start(picture_, Gtk::PACK_SHRINK);
    body_.pack_start(group_, Gtk::PACK_EXPAND_WIDGET, 8);
    panelBox_.pack_start(body_, Gtk::PACK_EXPAND_WIDGET);

    icon_.set_size_request(32, 32);
    icon_.set_valign(Gtk::ALIGN_CENTER);
    icon_.signal_draw().connect(sigc::mem_fun(*this, &TFrameAbout::DrawIcon));
    lblVersion.set_text(AboutVersionText());
    lblVersion.set_name("zrv-about-version");
    Style(lblVersion, "#zrv-about-version { color: rgb(33,33,33); text-shadow: 1px 1px olive; "
                      "font-family: Sans; font-size: 15pt; }");
    versionRow_.pack_start(icon_, Gtk::PACK_SHRINK, 8);
    versionRow_.pack_start(lblVersion, Gtk::PACK_SHRINK);
    groupBox_.pack_start(versionRow_, Gtk::PACK_SHRINK, 10);

    developers_.set_markup(std::string("<b>") + kAboutDevelopers + "</b>");
    developers_.set_halign(Gtk::ALIGN_START);
    developers_.set_margin_start(12);
    groupBox_.pack_start(developers_, Gtk::PACK_SHRINK, 4);
    sWebLabel1.set_markup("<a href=\"author\">ozuradev</a> — программа, дизайн");
    sWebLabel1.set_halign(Gtk::ALIGN_START);
    sWebLabel1.set_margin_start(24);
    // The handler is connected before the default one, and returning true stops GTK from trying to
    // open the placeholder href "author" itself.
    sWebLabel1.signal_activate_link().connect(
        [this](const Glib::ustring&) {
            Dispatch([this] {
                if (OnShowAuthor) OnShowAuthor(this);
            });
            return true;
        },
        false);
    groupBox_.pack_start(sWebLabel1, Gtk::PACK_SHRINK, 2);
    otherDevs_.set_text("Команда Zorvi — скрипты ВКонтакте, скины");
    otherDevs_.set_halign(Gtk::ALIGN_START);
    otherDevs_.set_margin_start(24);
    groupBox_.pack_start(otherDevs_, Gtk::PACK_SHRINK, 2);

    sWebLabel2.set_markup("<a href=\"site\">Сайт программы</a>");
    Style(sWebLabel2, "label { font-family: Sans; font-size: 12pt; }");
    sWebLabel2.set_halign(Gtk::ALIGN_CENTER);
    sWebLabel2.signal_activate_link().connect(
        [this](const Glib::ustring&) {
            Dispatch([this] {
                if (OnShowSite) OnShowSite(this);
            });
            return true;
        },
        false);
    // pack_end keeps the site link at the bottom of the group, below the developer lines.
    groupBox_.pack_end(sWebLabel2, Gtk::PACK_SHRINK, 14);
    group_.add(groupBox_);
    group_.set_margin_top(6);
    group_.set_margin_bottom(4);

    credits_.set_text("Значки: GNOME Adwaita");
    Style(credits_, "label { font-size: 7pt; color: #707070; }");
    credits_.set_halign(Gtk::ALIGN_END);
    credits_.set_margin_end(10);
    credits_.set_margin_bottom(4);
    panelBox_.pack_end(credits_, Gtk::PACK_SHRINK);

    override_font(Pango::FontDescription("Sans 9"));
    show_all_children();
}

void TFrameAbout::PanelPosition(int& x, int& y) const {
    x = panelX_;
    y = panelY_;
}

void TFrameAbout::PlacePanel(int x, int y) {
    // The position is recorded because TitlePress and on_size_allocate read panelX_ and panelY_
    // rather than querying the layout.
    panelX_ = x;
    panelY_ = y;
    layout_.move(panel_, x, y);
}

void TFrameAbout::on_size_allocate(Gtk::Allocation& a) {
    Gtk::ScrolledWindow::on_size_allocate(a);
    // The layout is at least the panel's size, so the scrolled window scrolls when the page is
    // smaller than the panel.
    layout_.set_size(std::max(a.get_width(), kPanelW), std::max(a.get_height(), kPanelH));
    int x = panelX_, y = panelY_;
    // Until the user drags, the panel is re-centred on every allocation. Example: growing from
    // 600×500 to 800×600 with a 500×400 panel moves it from (50,50) to (150,100).
    if (!moved_) {
        TAboutPanelDrag::Centre(a.get_width(), a.get_height(), kPanelW, kPanelH, x, y);
    } else {
        // Keep a moved panel inside a page that became smaller.
        x = std::clamp(x, 0, std::max(0, a.get_width() - kPanelW));
        y = std::clamp(y, 0, std::max(0, a.get_height() - kPanelH));
    }
    // The panel is moved only when its position actually changed.
    if (x != panelX_ || y != panelY_) PlacePanel(x, y);
}

bool TFrameAbout::TitlePress(GdkEventButton* e) {
    // Only the primary button starts a drag; other buttons return false so they propagate.
    if (e->button != 1) return false;
    // Root coordinates are used because widget-relative ones would shift as the title row moves
    // under the pointer.
    drag_.Begin(e->x_root, e->y_root, panelX_, panelY_);
    return true;
}

bool TFrameAbout::TitleMotion(GdkEventMotion* e) {
    if (!drag_.Active()) return false;
    int x = 0, y = 0;
    // The area bounds match the layout's minimum size set in on_size_allocate.
    drag_.Move(e->x_root, e->y_root, std::max(get_allocated_width(), kPanelW),
               std::max(get_allocated_height(), kPanelH), kPanelW, kPanelH, x, y);
    // Setting moved_ stops on_size_allocate from re-centring the panel, which it then only clamps.
    moved_ = true;
    PlacePanel(x, y);
    return true;
}

bool TFrameAbout::TitleRelease(GdkEventButton*) {
    // A release of any button ends the drag.
    drag_.End();
    return true;
}

bool TFrameAbout::DrawPicture(const Cairo::RefPtr<Cairo::Context>& cr) {
    const double w = picture_.get_allocated_width(), h = picture_.get_allocated_height();
    auto g = Cairo::LinearGradient::create(0, 0, 0, h);
    g->add_color_stop_rgb(0, 0.24, 0.38, 0.62);
    g->add_color_stop_rgb(1, 0.10, 0.16, 0.30);
    cr->set_source(g);
    cr->rectangle(0, 0, w, h);
    cr->fill();
    // Soft rings, like sound spreading from a speaker.
    cr->set_line_width(2);
    for (int i = 1; i <= 6; ++i) {
        // The opacity fades from 0.088 on the innermost ring of radius 22 to 0.028 on the
        // outermost of radius 132.
        cr->set_source_rgba(1, 1, 1, 0.10 - i * 0.012);
        cr->arc(w * 0.5, h * 0.42, i * 22.0, 0, 2 * M_PI);
        cr->stroke();
    }
    cr->set_source_rgba(1, 1, 1, 0.85);
    Note(cr, w * 0.34, h * 0.40, 2.2);
    cr->set_source_rgba(1, 1, 1, 0.45);
    Note(cr, w * 0.66, h * 0.30, 1.3);
    auto layout = picture_.create_pango_layout("Zorvi");
    layout->set_font_description(Pango::FontDescription("Sans Bold 26"));
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    cr->set_source_rgb(1, 1, 1);
    // The text is centred across the width, with its top edge at 70% of the height, since Pango
    // draws from the layout's top-left corner.
    cr->move_to((w - tw) / 2, h * 0.70);
    layout->show_in_cairo_context(cr);
    return true;
}

bool TFrameAbout::DrawIcon(const Cairo::RefPtr<Cairo::Context>& cr) {
    // A rounded blue square with a white note: the program's icon.
    const double r = 6, s = 32;
    // Each arc adds a straight line from the previous point, so four corner arcs of radius 6 trace
    // the full rounded 32×32 square.
    cr->move_to(r, 0);
    cr->arc(s - r, r, r, -M_PI / 2, 0);
    cr->arc(s - r, s - r, r, 0, M_PI / 2);
    cr->arc(r, s - r, r, M_PI / 2, M_PI);
    cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
    cr->set_source_rgb(0.29, 0.46, 0.66);
    cr->fill();
    cr->set_source_rgb(1, 1, 1);
    // At scale 0.7 the note's head is centred at (12,24) and its stem reaches up to about y 5.8.
    Note(cr, 12, 24, 0.7);
    return true;
}

} // namespace zrv
