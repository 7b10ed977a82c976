// Fuzzes the update extractor on hostile archives: it must not crash nor write outside its folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/archive/lib_archive.h"
#include "update/arc_extractor.h"

namespace fs = std::filesystem;

namespace {

struct Sandbox {
    fs::path root, out, sentinel;
    Sandbox() {
        char tmpl[] = "/tmp/zrv-fuzz-archive-XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        root = tmpl;
        out = root / "out";
        sentinel = root / "outside";
        fs::create_directories(out);
        std::ofstream(sentinel) << "untouched";
    }
    ~Sandbox() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Require(bool ok) {
    if (!ok) __builtin_trap();
}

// Whether some item could itself be named like the extractor's temporary files.
bool NamesTempFiles(const std::string& path) {
    zrv::TLibArchive a;
    if (!a.Open(path)) return false;
    for (int i = 0; i < a.ItemCount(); ++i)
        if (a.ItemPath(i).find("~extract-") != std::string::npos) return true;
    return false;
}

// Outside the folder only the sentinel; inside it only plain files, the
// archive among them unchanged, and no temporary leftovers.
void CheckSandbox(const Sandbox& box, const std::string& bytes, bool tempNamesAllowed) {
    for (const auto& e : fs::directory_iterator(box.root))
        Require(e.path() == box.out || e.path() == box.sentinel);
    Require(Slurp(box.sentinel) == "untouched");
    for (const auto& e : fs::directory_iterator(box.out)) {
        Require(e.is_regular_file() && !e.is_symlink());
        Require(tempNamesAllowed || e.path().filename().string().rfind("~extract-", 0) != 0);
    }
    Require(Slurp(box.out / "update.7z") == bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Sandbox box;
    for (const auto& e : fs::directory_iterator(box.out))
        fs::remove_all(e.path());
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(box.out / "update.7z", std::ios::binary) << bytes;

    zrv::TZrvArcExtractor ex(zrv::NewLibArchive);
    ex.arcFilename = (box.out / "update.7z").string();
    ex.maxItemSize = 1 << 20; // a decompression bomb stops here
    bool tempNames = NamesTempFiles(ex.arcFilename);
    ex.extractDir("updater", box.out.string());
    CheckSandbox(box, bytes, tempNames);
    // Every file item, whatever its path.
    ex.extractDir("", box.out.string());
    CheckSandbox(box, bytes, tempNames);
    return 0;
}
