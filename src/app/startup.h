// Start-up and shutdown steps that need no window: the command line, the leftover updater tool,
// cache clearing.
#pragma once

#include <string>
#include <vector>

namespace zrv {

// True when some argument is exactly "--safemode".
bool IsSafeMode(const std::vector<std::string>& args);

// Empties the engine cache folder but keeps the cookie database, so the VK
// login survives: files directly inside (except "Cookies" and
// "Cookies-journal") and the files directly inside "Local Storage" and
// "Databases" go; other sub-folders stay. Failures are skipped.
void ClearCacheDir(const std::string& dir);

// Removes the updater tool an earlier update left beside the user folder.
void DeleteLeftoverUpdateTool(const std::string& userDir);

} // namespace zrv
