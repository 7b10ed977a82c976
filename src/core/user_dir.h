// The per-user folder that holds every store, and the default downloads folder.
#pragma once

#include <string>

namespace zrv {

// $XDG_CONFIG_HOME/Zorvi (no trailing "/"); "./User" when no config folder is known.
std::string GetUserDir();
// The desktop's Downloads folder, then ~/Downloads, then "./Downloads".
std::string GetDownloadsDir();
// Creates favicons/ and updater/ in the user folder and copies the default
// bookmarks from ./data/defaults/bookmarks.jso when the user has none.
void InitUserDir();

// mkdir -p; false when the folder does not exist afterwards.
bool MakeDirs(const std::string& path);
// Copies a file unless the target exists; false when nothing was copied.
bool CopyFileNoReplace(const std::string& from, const std::string& to);

} // namespace zrv
