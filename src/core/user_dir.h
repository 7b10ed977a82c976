// The per-user folder that holds every store, and the default downloads folder.
#pragma once

#include <string>

namespace zrv {

// $XDG_CONFIG_HOME/Zorvi (no trailing "/"); "./User" when no config folder is known.
std::string GetUserDir();
// The desktop's Downloads folder, then ~/Downloads, then "./Downloads".
std::string GetDownloadsDir();
// Makes the user folder private (0700), creates favicons/ and updater/ in it
// and copies the default bookmarks from ./data/defaults/bookmarks.jso when the
// user has none.
void InitUserDir();

// mkdir -p (missing parents get `mode` too); false when the folder does not
// exist afterwards.
bool MakeDirs(const std::string& path, int mode = 0755);
// MakeDirs with 0700, and an existing folder is set to 0700.
bool MakePrivateDir(const std::string& path);
// Copies a file unless the target exists; false when nothing was copied.
bool CopyFileNoReplace(const std::string& from, const std::string& to);

} // namespace zrv
