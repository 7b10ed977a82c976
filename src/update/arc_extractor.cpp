// Takes the updater program and its companion files out of the update archive.
#include "update/arc_extractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zrv {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string FlatItemName(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name == "." || name == "..") return "";
    return name;
}

TZrvArcExtractor::TZrvArcExtractor(TZrvArchiveFactory factory) : factory_(std::move(factory)) {}

TZrvArcExtractor::~TZrvArcExtractor() = default;

bool TZrvArcExtractor::extractDir(const std::string& dir, const std::string& outpath) {
    archive = factory_ ? factory_() : nullptr;
    if (!archive || !archive->Open(arcFilename)) {
        archive.reset();
        return false;
    }
    std::string folder = outpath;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    bool ok = true;
    for (int i = 0; ok && i < archive->ItemCount(); ++i) {
        // Links are skipped like folders: written out they could point anywhere.
        if (archive->ItemKind(i) != TArcItemKind::File) continue;
        std::string path = archive->ItemPath(i);
        if (path.compare(0, dir.size(), dir) != 0) continue;
        std::string name = FlatItemName(path);
        if (name.empty()) continue;
        std::string target = folder + "/" + name;
        // An item named like the archive itself must not replace it under our feet.
        if (SameFile(target, arcFilename)) continue;
        ok = ExtractItem(i, target);
    }
    archive->Close();
    archive.reset();
    return ok;
}

// The item goes to a temporary file that is then renamed over the target:
// whatever sits at the target (an old file, a link planted there) is replaced,
// never written through, and a failed item leaves no half file behind.
bool TZrvArcExtractor::ExtractItem(int index, const std::string& target) {
    size_t cut = target.find_last_of('/');
    std::string tmpl = target.substr(0, cut + 1) + "~extract-XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return false;
    int64_t written = 0;
    bool ok = archive->Extract(index, [&](const char* data, size_t size) {
        written += static_cast<int64_t>(size);
        return written <= maxItemSize && WriteAll(fd, data, size);
    });
    ok = fchmod(fd, 0644) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmpl.c_str(), target.c_str()) == 0) return true;
    unlink(tmpl.c_str());
    return false;
}

} // namespace zrv
