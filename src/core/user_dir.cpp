// The per-user folder and the default downloads folder.
#include "core/user_dir.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include "core/atomic_file.h"

namespace zrv {

namespace {

// GLib caches the folders it finds once per process; the environment is read
// on every call instead, as the folder functions promise.
std::string EnvDir(const char* name) {
    const char* v = g_getenv(name);
    return (v && v[0] == '/') ? std::string(v) : std::string();
}

std::string HomeDir() {
    std::string home = EnvDir("HOME");
    if (!home.empty()) return home;
    const char* h = g_get_home_dir();
    return h ? h : "";
}

} // namespace

std::string GetUserDir() {
    std::string conf = EnvDir("XDG_CONFIG_HOME");
    if (conf.empty()) {
        std::string home = HomeDir();
        if (!home.empty()) conf = home + "/.config";
    }
    if (conf.empty()) return "./User";
    return conf + "/Zorvi";
}

std::string GetDownloadsDir() {
    std::string dl = EnvDir("XDG_DOWNLOAD_DIR");
    if (!dl.empty()) return dl;
    const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    std::string home = HomeDir();
    // GLib answers the home folder itself when no Downloads folder is configured.
    if (special && *special && home != special) return special;
    if (!home.empty()) return home + "/Downloads";
    return "./Downloads";
}

bool MakeDirs(const std::string& path, int mode) {
    g_mkdir_with_parents(path.c_str(), mode);
    return DirExists(path);
}

bool CopyFileNoReplace(const std::string& from, const std::string& to) {
    auto bytes = ReadWholeFile(from);
    if (!bytes) return false;
    // O_EXCL: never overwrite, even when the target appears in between.
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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

bool MakePrivateDir(const std::string& path) {
    if (!MakeDirs(path, 0700)) return false;
    // A folder an older run created with looser rights is narrowed too.
    g_chmod(path.c_str(), 0700);
    return true;
}

void InitUserDir() {
    const std::string dir = GetUserDir();
    // History, bookmarks and the engine's cookies are nobody else's business.
    MakePrivateDir(dir);
    MakeDirs(dir + "/favicons");
    MakeDirs(dir + "/updater");
    CopyFileNoReplace("./data/defaults/bookmarks.jso", dir + "/bookmarks.jso");
}

} // namespace zrv
