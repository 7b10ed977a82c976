// The main window's two remembered states (borderless maximised, normal) and what each resize
// stores.
#pragma once

namespace zrv {

class TSettingsRegistry;

enum class TWinShow { Maximized, Normal, Minimized };

// The layout the window must take after a resize, if any.
enum class TWinLayout { Keep, Maximized, Normal };

class TWindowStateRules {
public:
    explicit TWindowStateRules(TSettingsRegistry& settings) : settings_(settings) {}

    // At show: true when the window opens maximised (the default).
    bool StartMaximized() const;
    int NormalWidth() const;
    int NormalHeight() const;
    // The window was resized into `show` with this size.
    TWinLayout Resized(TWinShow show, int width, int height);
    // The window's own minimise button in the maximised layout.
    void MinimizeFromMaximized() { FullScreen_minimized = true; }

    bool FullScreen_minimized = false;

private:
    TSettingsRegistry& settings_;
};

} // namespace zrv
