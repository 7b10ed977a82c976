// A desktop that records what the program asks of it, put in for one test.
#pragma once

#include <string>
#include <vector>

#include "core/desktop.h"

namespace zrv::test {

// Each instance installs itself through SetDesktop when built and clears it when destroyed; the
// destructor clears it unconditionally, even if another instance was installed later, so an
// instance must outlive every use of the desktop it stands for.
class RecordingDesktop : public TDesktop {
public:
    RecordingDesktop() { SetDesktop(this); }
    ~RecordingDesktop() override { SetDesktop(nullptr); }

    // Each call appends to its own vector in call order; Notify appends to notified,
    // notifiedBodies and notifiedFiles together, so equal indexes describe the same notification.
    std::vector<std::string> opened, shown, messages, notified, notifiedBodies, notifiedFiles;
    std::vector<std::pair<TTaskbarState, int>> taskbar;

    bool OpenFile(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    bool ShowInFolder(const std::string& path) override {
        shown.push_back(path);
        return true;
    }
    void SetTaskbarProgress(TTaskbarState state, int percent) override {
        taskbar.emplace_back(state, percent);
    }
    void Notify(const std::string& title, const std::string& body,
                const std::string& file) override {
        notified.push_back(title);
        notifiedBodies.push_back(body);
        notifiedFiles.push_back(file);
    }
    // Nothing is recorded here, and the call always reports success.
    bool StartProgram(const std::vector<std::string>&, const std::string&) override { return true; }
    void MessageBox(const std::string& text) override { messages.push_back(text); }
};

} // namespace zrv::test
