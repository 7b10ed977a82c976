// Desktop services the program asks of the session: opening files and folders,
// taskbar progress, notifications, starting programs and message boxes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zrv {

enum class TTaskbarState { None, Indeterminate, Normal, Error, Paused };

class TDesktop {
public:
    virtual ~TDesktop() = default;

    // Opens a file with the program the desktop associates with it.
    virtual bool OpenFile(const std::string& path) = 0;
    // Shows the file selected in its folder; a missing file opens its folder.
    virtual bool ShowInFolder(const std::string& path) = 0;
    // The progress on the program's launcher entry; `percent` is 0..100.
    virtual void SetTaskbarProgress(TTaskbarState state, int percent) = 0;
    // A notification; clicking it opens `fileToOpen` (none when empty).
    virtual void Notify(const std::string& title, const std::string& body,
                        const std::string& fileToOpen) = 0;
    // A notification whose click runs `onClick` on the main loop (a page's
    // notification: the click brings its tab forward). The default shows it
    // without the click.
    virtual void NotifyWithClick(const std::string& title, const std::string& body,
                                 std::function<void()> onClick) {
        (void)onClick;
        Notify(title, body, "");
    }
    // Starts a program in `workDir` without waiting for it.
    virtual bool StartProgram(const std::vector<std::string>& argv, const std::string& workDir) = 0;
    // A modal message box with the program's caption.
    virtual void MessageBox(const std::string& text) = 0;
};

// The session's services; until one is set, a desktop that does nothing.
TDesktop& GetDesktop();
// Puts in the services to use (not owned; nullptr goes back to doing nothing).
void SetDesktop(TDesktop* desktop);

} // namespace zrv
