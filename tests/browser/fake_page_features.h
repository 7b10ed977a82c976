// A recording stand-in for the page features the main window provides, for
// tests of what a tab passes on from its page.
#pragma once

#include <string>
#include <vector>

#include "browser/page_features.h"

namespace zrv::test {

// Each request as one line: "download:<url>", "save:<url>",
// "dl:<url>|<artist>|<title>", "add:…", "video:<url>|<title>", "now:<artist>|<title>".
struct RecordedPageFeatures : TPageFeatures {
    std::vector<std::string> events;
    void Download(const std::string& u) override { events.push_back("download:" + u); }
    void SavePage(const std::string& u) override { events.push_back("save:" + u); }
    void VKMDownload(const std::string& u, const std::string& a, const std::string& t) override {
        events.push_back("dl:" + u + "|" + a + "|" + t);
    }
    void VKMAddPlaylist(const std::string& u, const std::string& a, const std::string& t) override {
        events.push_back("add:" + u + "|" + a + "|" + t);
    }
    void VKVDownload(const std::string& u, const std::string& t) override {
        events.push_back("video:" + u + "|" + t);
    }
    void VKNewTrack(const std::string& a, const std::string& t) override {
        events.push_back("now:" + a + "|" + t);
    }
};

} // namespace zrv::test
