// Loading the numbered page scripts from the data folder.
#include "bridge/script_loader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "bridge/file_cipher.h"
#include "support/test_support.h"

using namespace zrv;

namespace {

// A data folder whose scripts/ holds the given files, enciphered.
class ScriptFolder {
public:
    explicit ScriptFolder(const test::TempHome& home) : dir_(home.file("data")) {
        std::filesystem::create_directories(dir_ + "/scripts");
    }
    const std::string& dir() const { return dir_; }
    void put(const std::string& name, std::string bytes) {
        CipherBytes(bytes, kCipherPassword);
        test::WriteFile(dir_ + "/scripts/" + name, bytes);
    }

private:
    std::string dir_;
};

} // namespace

TEST(ScriptLoader, GapsLeaveNoGapsInTheList) {
    test::TempHome home;
    ScriptFolder data(home);
    data.put("JSCode5.js", "five();");
    data.put("JSCode2.js", "two();");
    TScriptLoader loader(data.dir());
    loader.LoadScripts();
    EXPECT_EQ(loader.Scripts, (std::vector<std::string>{"two();", "five();"}));
    // Script URLs count list entries, not file numbers.
    EXPECT_EQ(TScriptLoader::ScriptUrl(0), "about:JSCode0.js");
    EXPECT_EQ(TScriptLoader::ScriptUrl(1), "about:JSCode1.js");

    // Loading again starts from an empty list.
    loader.LoadScripts();
    EXPECT_EQ(loader.Scripts.size(), 2u);
}

TEST(ScriptLoader, ReadsOneToThirtyOnlyAndKeepsEmptyScripts) {
    test::TempHome home;
    ScriptFolder data(home);
    data.put("JSCode0.js", "zero");
    data.put("JSCode1.js", ""); // empty, but still a script to run
    data.put("JSCode03.js", "padded");
    data.put("JSCode30.js", "thirty");
    data.put("JSCode31.js", "thirty-one");
    std::filesystem::create_directories(data.dir() + "/scripts/JSCode7.js"); // unreadable
    data.put("JSCode9.js", "\xCF\xF0\xE8\xE2\xE5\xF2");                      // windows-1251 bytes
    TScriptLoader loader(data.dir());
    loader.LoadScripts();
    EXPECT_EQ(loader.Scripts, (std::vector<std::string>{"", "Привет", "thirty"}));
}

TEST(ScriptLoader, NoScriptFolderGivesAnEmptyList) {
    test::TempHome home;
    TScriptLoader loader(home.file("nowhere"));
    loader.Scripts.push_back("stale");
    loader.LoadScripts();
    EXPECT_TRUE(loader.Scripts.empty());
}
