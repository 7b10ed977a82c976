// Start-up and shutdown steps that need no window.
#include "app/startup.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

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

bool HasScheme(const std::string& a) {
    for (const char* s : {"about:", "data:", "file:"})
        if (a.rfind(s, 0) == 0) return true;
    // scheme "://": a letter, then letters, digits, "+", "-" or "."
    size_t sep = a.find("://");
    if (sep == std::string::npos || sep == 0 || !g_ascii_isalpha(a[0])) return false;
    for (size_t i = 1; i < sep; ++i)
        if (!g_ascii_isalnum(a[i]) && a[i] != '+' && a[i] != '-' && a[i] != '.') return false;
    return true;
}

std::string AddressOf(const std::string& arg, const std::string& cwd) {
    if (HasScheme(arg)) return arg;
    fs::path p(arg);
    if (p.is_relative()) p = fs::path(cwd) / p;
    std::error_code ec;
    if (fs::exists(p, ec)) {
        gchar* uri = g_filename_to_uri(p.lexically_normal().c_str(), nullptr, nullptr);
        if (uri) {
            std::string out = uri;
            g_free(uri);
            return out;
        }
    }
    return "http://" + arg;
}

} // namespace

std::vector<std::string> CommandLineAddresses(const std::vector<std::string>& args,
                                              const std::string& cwd) {
    std::vector<std::string> out;
    bool optionsOver = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.empty()) continue;
        if (!optionsOver && a == "--") {
            optionsOver = true;
            continue;
        }
        if (!optionsOver && a[0] == '-') continue;
        out.push_back(AddressOf(a, cwd));
    }
    return out;
}

std::string ApplicationIdFor(const std::string& userDir) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(userDir, ec), ec);
    std::string key = ec ? userDir : p.string();
    gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), -1);
    // An element of an id may not begin with a digit.
    std::string id = std::string("ru.zorvi.Zorvi.u") + std::string(sum).substr(0, 16);
    g_free(sum);
    return id;
}

TInstanceLock::~TInstanceLock() {
    if (fd_ >= 0) ::close(fd_); // closing drops the lock
}

bool TInstanceLock::Acquire(const std::string& path) {
    if (fd_ >= 0) return true;
    // Close-on-exec: a web process or the updater started by us must not
    // keep the lock alive after we are gone.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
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
