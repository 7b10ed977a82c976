// The desktop services on GIO and the session bus.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>

#include "core/desktop.h"

namespace zrv {

class TGioDesktop : public TDesktop {
public:
    // `desktopId` names the launcher entry ("zorvi.desktop").
    explicit TGioDesktop(std::string desktopId = "zorvi.desktop");
    ~TGioDesktop() override;

    bool OpenFile(const std::string& path) override;
    bool ShowInFolder(const std::string& path) override;
    void SetTaskbarProgress(TTaskbarState state, int percent) override;
    void Notify(const std::string& title, const std::string& body,
                const std::string& fileToOpen) override;
    void NotifyWithClick(const std::string& title, const std::string& body,
                         std::function<void()> onClick) override;
    bool StartProgram(const std::vector<std::string>& argv, const std::string& workDir) override;
    // Without a toolkit the text goes to the error stream; the windowed
    // program puts in a desktop that shows a dialog.
    void MessageBox(const std::string& text) override;

private:
    std::string desktopId_;
    GDBusConnection* bus_ = nullptr;
    bool busTried_ = false;
    GDBusConnection* Bus();
    void EnsureOpenAction(GApplication* app);
    void EnsureClickAction(GApplication* app);
    // Clicks of the notifications still on screen, by number; the oldest
    // go when there are many (the desktop has long dropped them).
    std::map<guint64, std::function<void()>> clicks_;
    guint64 nextClick_ = 0;
};

// Opens a folder (or any URI's target) with its default program.
bool LaunchDefaultForPath(const std::string& path);

} // namespace zrv
