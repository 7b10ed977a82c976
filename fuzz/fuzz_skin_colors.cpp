// Fuzzes the reading of skin colour files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/skin_manager.h"

// Loads any text as a skin, then checks that the read tab colours fit in 24 bits and that every
// CSS colour, even for an empty or "." path, is "#" and six uppercase hex digits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zrv::TZrvSkinManager skin;
    skin.loadText(std::string(reinterpret_cast<const char*>(data), size));
    zrv::TZrvTabColors tabs = zrv::ReadTabColors(skin);
    if (tabs.Background > 0xFFFFFF || tabs.BrdHot > 0xFFFFFF) __builtin_trap();
    for (const char* path :
         {"FastDial.Background", "Player.Background", "Player.Title", "Tab", "Tab.Tab", "", "."}) {
        std::string css = skin.getCssColor(path, 0xFFFFFF);
        if (css.size() != 7 || css[0] != '#') __builtin_trap();
        for (size_t i = 1; i < 7; ++i)
            if (!((css[i] >= '0' && css[i] <= '9') || (css[i] >= 'A' && css[i] <= 'F')))
                __builtin_trap();
    }
    return 0;
}
