// Fuzzes the banner list reader and the banner choice.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/adv_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zrv::TAdvManager mgr;
    // No pictures can be found there; the names are still checked and joined.
    mgr.loadText(std::string(reinterpret_cast<const char*>(data), size), "/nonexistent-zorvi-adv");
    int prev = -1;
    for (int i = 0; i < 8; ++i) {
        mgr.nextImage();
        int cur = mgr.currentIndex();
        if (cur >= mgr.count() || (mgr.count() > 0 && cur < 0)) __builtin_trap();
        if (mgr.count() > 1 && cur == prev) __builtin_trap();
        prev = cur;
        (void)mgr.getCurrentUrl();
    }
    return 0;
}
