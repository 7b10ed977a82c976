// Start-up and shutdown steps that need no window: the command line, one program per user
// folder, the leftover updater tool, cache clearing.
#pragma once

#include <string>
#include <vector>

namespace zrv {

// True when some argument is exactly "--safemode".
bool IsSafeMode(const std::vector<std::string>& args);

// The addresses to open in new tabs from a command line (args[0] is the
// program): every argument that is not an option (options begin with "-";
// after "--" everything is an address). An address with a scheme ("x://",
// "about:", "data:", "file:") is taken as it is; a path to an existing file
// or folder, relative to `cwd`, becomes its file:// address; anything else
// is a web address typed without its scheme and gets "http://".
std::vector<std::string> CommandLineAddresses(const std::vector<std::string>& args,
                                              const std::string& cwd);

// The application id the desktop session knows the program by for this user
// folder: two starts on the same folder meet under it, starts on different
// folders (another HOME or XDG_CONFIG_HOME) do not.
std::string ApplicationIdFor(const std::string& userDir);

// An exclusive lock on a file in the user folder, held while the object
// lives (and dropped by the system when the process dies, even by kill -9):
// without a session bus it is what keeps two programs from writing the same
// stores.
class TInstanceLock {
public:
    TInstanceLock() = default;
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;
    // False when another process holds the lock (or the file cannot be
    // opened at all).
    bool Acquire(const std::string& path);

private:
    int fd_ = -1;
};

// Empties the engine cache folder but keeps the cookie database, so the VK
// login survives: files directly inside (except "Cookies" and
// "Cookies-journal") and the files directly inside "Local Storage" and
// "Databases" go; other sub-folders stay. Failures are skipped.
void ClearCacheDir(const std::string& dir);

// Removes the updater tool an earlier update left beside the user folder.
void DeleteLeftoverUpdateTool(const std::string& userDir);

} // namespace zrv
