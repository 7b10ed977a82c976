// The per-user folder and the default downloads folder.
#include "core/user_dir.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include "core/atomic_file.h"

namespace zrv {

std::string GetUserDir() {
    const char* conf = g_get_user_config_dir();
    if (!conf || !*conf) return "./User";
    return std::string(conf) + "/Zorvi";
}

std::string GetDownloadsDir() {
    const char* dl = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (dl && *dl) return dl;
    const char* home = g_get_home_dir();
    if (home && *home) return std::string(home) + "/Downloads";
    return "./Downloads";
}

bool MakeDirs(const std::string& path) {
    g_mkdir_with_parents(path.c_str(), 0755);
    return DirExists(path);
}

bool CopyFileNoReplace(const std::string& from, const std::string& to) {
    auto bytes = ReadWholeFile(from);
    if (!bytes) return false;
    // O_EXCL: never overwrite, even when the target appears in between.
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    size_t off = 0;
    bool ok = true;
    while (off < bytes->size()) {
        ssize_t n = ::write(fd, bytes->data() + off, bytes->size() - off);
        if (n <= 0) {
            ok = false;
            break;
        }
        off += static_cast<size_t>(n);
    }
    ::close(fd);
    if (!ok) ::unlink(to.c_str());
    return ok;
}

void InitUserDir() {
    const std::string dir = GetUserDir();
    MakeDirs(dir + "/favicons");
    MakeDirs(dir + "/updater");
    CopyFileNoReplace("./data/defaults/bookmarks.jso", dir + "/bookmarks.jso");
}

} // namespace zrv
