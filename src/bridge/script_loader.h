// Reads and deciphers the page scripts that every VK tab runs after loading.
#pragma once

#include <string>
#include <vector>

namespace zrv {

class TScriptLoader {
public:
    // Scripts are numbered 1 to this, inclusive; higher numbers are never read.
    static constexpr int kMaxScripts = 30;

    // `dataDir` is the program's data folder, relative to the current directory.
    explicit TScriptLoader(std::string dataDir = "./data");

    // Fills Scripts from <dataDir>/scripts/JSCode<n>.js in ascending n; missing
    // or unreadable files are skipped and leave no gap in the list.
    void LoadScripts();

    // The script URL a tab runs list entry n (counted from 0) under, so page
    // errors name the script: "about:JSCode<n>.js".
    static std::string ScriptUrl(size_t n) { return "about:JSCode" + std::to_string(n) + ".js"; }

    // The full text of each loaded script, in file-number order.
    std::vector<std::string> Scripts;

private:
    std::string dataDir_;
};

} // namespace zrv
