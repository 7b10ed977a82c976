// Fuzzes the history.jso reader: any file content loads, and what is written back reads back the
// same.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_scratch.h"
#include <vector>

#include "browser/history.h"
#include "core/atomic_file.h"

using zrv::fuzz::PutFile;
using zrv::fuzz::Scratch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch("history");
    const std::string path = scratch.dir + "/history.jso";
    std::filesystem::remove(path + ".bad");
    if (!PutFile(path, std::string(reinterpret_cast<const char*>(data), size))) return 0;

    std::vector<zrv::THistoryItem> tabs, trash;
    {
        zrv::TZrvHistory h(path, 10);
        if (h.countTrash() > 10) __builtin_trap(); // the limit holds on loading
        for (int i = 0; i < h.countTab(); ++i)
            tabs.push_back(h.getTab(i));
        for (int i = 0; i < h.countTrash(); ++i)
            trash.push_back(h.getTrash(i));
        if (!tabs.empty()) {
            // Close the first tab and reopen it: it comes back last, and a
            // full trash has lost its oldest entry on the way.
            h.moveToTrash(0);
            if (h.countTrash() > 10) __builtin_trap();
            h.moveFromTrash(h.countTrash() - 1);
            std::rotate(tabs.begin(), tabs.begin() + 1, tabs.end());
            if (trash.size() == 10) trash.erase(trash.begin());
        }
    }
    auto written = zrv::ReadWholeFile(path);
    if (!written) __builtin_trap();
    for (unsigned char c : *written)
        if (c >= 0x80) __builtin_trap(); // the file is pure ASCII

    zrv::TZrvHistory again(path, 10);
    std::vector<zrv::THistoryItem> tabs2, trash2;
    for (int i = 0; i < again.countTab(); ++i)
        tabs2.push_back(again.getTab(i));
    for (int i = 0; i < again.countTrash(); ++i)
        trash2.push_back(again.getTrash(i));
    if (tabs2 != tabs || trash2 != trash) __builtin_trap();
    return 0;
}
