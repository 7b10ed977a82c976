// The script loader: numbered encrypted files into texts, once per run.
#include "bridge/script_loader.h"

#include <glib.h>

#include <exception>

#include "bridge/file_cipher.h"
#include "core/charset.h"
#include "core/log.h"

namespace zrv {

TScriptLoader::TScriptLoader(std::string dataDir) : dataDir_(std::move(dataDir)) {}

void TScriptLoader::LoadScripts() {
    Scripts.clear();
    for (int i = 1; i <= kMaxScripts; ++i) {
        std::string path = dataDir_ + "/scripts/JSCode" + std::to_string(i) + ".js";
        if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) continue;
        try {
            // The scripts were written in the ANSI code page, byte for byte.
            Scripts.push_back(AnsiToUtf8(DecryptFile(path, kCipherPassword)));
        } catch (const std::exception& e) {
            // One broken script must not keep the others from running.
            LogInfo(ELogDomain::Bridge, "page script " + path + " left out: " + e.what());
        }
    }
}

} // namespace zrv
