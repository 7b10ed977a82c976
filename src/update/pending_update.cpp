// The hand-over of a prepared update to the updater program, and the helpers around it.
#include "update/pending_update.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/atomic_file.h"
#include "core/desktop.h"
#include "update/updater_data.h"

namespace zrv {

namespace {

// Adds a slash only when needed: "a/" and "a" both give "a/b" for name "b", while an empty folder
// gives "/b".
std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

} // namespace

std::string FindUpdaterProgram(const std::string& folder) {
    for (const char* name : {kUpdaterProgram, kUpdaterProgramAlt}) {
        std::string path = Join(folder, name);
        if (FileExists(path)) return path;
    }
    return "";
}

bool RunProgram(const std::string& path) {
    size_t cut = path.find_last_of('/');
    // The program runs in the folder before its last slash: "/updater" (cut 0) gets "/", and a
    // bare "updater" with no slash gets ".".
    std::string dir = cut == std::string::npos ? "." : path.substr(0, cut == 0 ? 1 : cut);
    return GetDesktop().StartProgram({path}, dir);
}

void ClearUpdaterDir(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue; // hidden, and "." and ".."
        std::string path = Join(folder, e->d_name);
        struct stat st {};
        // lstat looks at the entry itself, so a link, even one to a folder, is unlinked as a file
        // and its target is left alone.
        if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        unlink(path.c_str());
    }
    closedir(d);
}

bool RunPendingUpdate(const std::string& folder, const TZrvVersion& current) {
    std::string program = FindUpdaterProgram(folder);
    if (!program.empty() && FileExists(Join(folder, "updater.jso")) &&
        FileExists(Join(folder, "update.7z"))) {
        TZrvUpdaterData data;
        data.LoadData(Join(folder, "updater.jso"));
        // The comparison must be strictly negative, so a prepared update for the same version is
        // cleared like an older one.
        if (CompareVersion(current, data.updVersion) < 0 && RunProgram(program)) return true;
    }
    ClearUpdaterDir(folder);
    return false;
}

} // namespace zrv
