// Fuzzes address splitting and resolving with icon references taken from web pages.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/url_utils.h"

namespace {
bool Utf8(const std::string& s) {
    return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // The first line is the reference, the rest the base address.
    size_t nl = text.find('\n');
    std::string ref = text.substr(0, nl);
    std::string base = nl == std::string::npos ? "http://vk.com/dir/" : text.substr(nl + 1);

    zrv::TURLParsed p = zrv::ParseURL(ref);
    size_t parts = p.prot.size() + p.host.size() + p.port.size() + p.dir.size() + p.filen.size();
    if (parts > ref.size()) __builtin_trap(); // parts are cut from the address
    if (!p.dir.empty() && p.dir.back() != '/') __builtin_trap();
    if (p.filen.find('/') != std::string::npos) __builtin_trap();

    std::string out = zrv::ResolveURL(ref, base);
    if (out.find("://") == std::string::npos) __builtin_trap();
    // Cuts fall on ASCII only, so valid text stays valid.
    if (Utf8(ref) && Utf8(base) && !Utf8(out)) __builtin_trap();
    return 0;
}
