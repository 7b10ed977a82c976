// Desktop services for update tests: starting a program really starts it, the rest does nothing.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "core/desktop.h"

namespace zrv::test {

// Installed for the life of the object; remembers what it was asked to start.
class SpawnDesktop : public TDesktop {
public:
    SpawnDesktop() { SetDesktop(this); }
    ~SpawnDesktop() override { SetDesktop(nullptr); }

    bool OpenFile(const std::string&) override { return false; }
    bool ShowInFolder(const std::string&) override { return false; }
    void SetTaskbarProgress(TTaskbarState, int) override {}
    void Notify(const std::string&, const std::string&, const std::string&) override {}
    void MessageBox(const std::string&) override {}

    bool StartProgram(const std::vector<std::string>& argv, const std::string& workDir) override {
        started.push_back(argv.empty() ? "" : argv[0]);
        workDirs.push_back(workDir);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        return g_spawn_async(workDir.c_str(), args.data(), nullptr, G_SPAWN_DEFAULT, nullptr,
                             nullptr, nullptr, nullptr);
    }

    std::vector<std::string> started;
    std::vector<std::string> workDirs;
};

// A shell script that leaves "marker" holding its working folder.
inline const char* const kMarkerScript = "#!/bin/sh\npwd > marker.tmp && mv marker.tmp marker\n";

} // namespace zrv::test
