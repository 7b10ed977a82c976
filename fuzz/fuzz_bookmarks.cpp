// Fuzzes the bookmarks.jso reader: any file content loads, and what is written back reads back the
// same.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_scratch.h"
#include <vector>

#include "core/atomic_file.h"
#include "fastdial/bookmarks.h"

using zrv::fuzz::PutFile;
using zrv::fuzz::Scratch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch("bookmarks");
    const std::string path = scratch.dir + "/bookmarks.jso";
    std::filesystem::remove(path + ".bad");
    if (!PutFile(path, std::string(reinterpret_cast<const char*>(data), size))) return 0;

    std::vector<zrv::TBookmark> items;
    std::string ajax;
    {
        zrv::TBMStorage s(path);
        if (s.count() >= 2) {
            // A move there and back leaves the order as it was.
            s.move(0, s.count() - 1);
            s.move(s.count() - 1, 0);
        }
        for (int i = 0; i < s.count(); ++i)
            items.push_back(s.getItem(i));
        if (s.findUrl(items.empty() ? "" : items[0].url) != (items.empty() ? -1 : 0))
            __builtin_trap();
        ajax = s.getAJAX();
    }
    auto written = zrv::ReadWholeFile(path);
    if (!written || *written != ajax) __builtin_trap(); // the page sees the file's text
    for (unsigned char c : ajax)
        if (c >= 0x80) __builtin_trap();

    zrv::TBMStorage again(path);
    std::vector<zrv::TBookmark> items2;
    for (int i = 0; i < again.count(); ++i)
        items2.push_back(again.getItem(i));
    if (items2 != items) __builtin_trap();
    return 0;
}
