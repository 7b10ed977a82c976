// Start-up and shutdown steps that need no window.
#include "app/startup.h"

#include <filesystem>
#include <fstream>

#include "bridge/engine.h"

namespace zrv {

namespace fs = std::filesystem;

bool IsSafeMode(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "--safemode") return true;
    return false;
}

namespace {
void DeleteFilesIn(const fs::path& dir, bool keepCookies) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (it->is_directory(e2) && !it->is_symlink(e2)) continue;
        std::string name = it->path().filename().string();
        if (keepCookies && (name == "Cookies" || name == "Cookies-journal")) continue;
        fs::remove(it->path(), e2);
    }
}
} // namespace

void ClearCacheDir(const std::string& dir) {
    DeleteFilesIn(dir, true);
    DeleteFilesIn(fs::path(dir) / "Local Storage", false);
    DeleteFilesIn(fs::path(dir) / "Databases", false);
    // WebKit keeps its cache, local storage and databases in folders of its
    // own layout: the engine clears them through its data manager at the
    // next start, when nothing holds them open.
    std::error_code ec;
    if (fs::is_directory(dir, ec)) std::ofstream(fs::path(dir) / kClearDataAtStart).put('\n');
}

void DeleteLeftoverUpdateTool(const std::string& userDir) {
    std::error_code ec;
    fs::remove(fs::path(userDir).parent_path() / "UpdTool", ec);
    fs::remove(fs::path(userDir).parent_path() / "UpdTool.exe", ec);
}

} // namespace zrv
