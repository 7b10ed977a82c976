// Fuzzes the update description read from the site and the updater.jso record read from disk.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_scratch.h"

#include "update/update_info.h"
#include "update/updater_data.h"

using zrv::fuzz::PutFile;
using zrv::fuzz::Scratch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch("update");
    const std::string text(reinterpret_cast<const char*>(data), size);

    zrv::TZrvUpdateInfo info;
    bool isObject = info.LoadJSON(text);
    const std::string& d = info.description;
    for (size_t i = 0; i < d.size(); ++i)
        if (d[i] == '\n' && (i == 0 || d[i - 1] != '\r')) __builtin_trap(); // every break is CR LF
    if (!isObject && (!info.updateurl.empty() || info.version != zrv::TZrvVersion{0, 0, 0}))
        __builtin_trap(); // an unreadable answer offers nothing

    const std::string path = scratch.dir + "/updater.jso";
    if (!PutFile(path, text)) return 0;
    zrv::TZrvUpdaterData rec;
    rec.LoadData(path);
    if (!rec.SaveData(path)) __builtin_trap();
    zrv::TZrvUpdaterData back;
    if (!back.LoadData(path)) __builtin_trap();
    if (back.curVersion != rec.curVersion || back.updVersion != rec.updVersion ||
        back.programPath != rec.programPath)
        __builtin_trap(); // what we write reads back unchanged
    return 0;
}
