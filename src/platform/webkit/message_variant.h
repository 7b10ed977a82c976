// How a process message travels in a WebKitUserMessage: its name is the
// message's name, its parameters the origin and the arguments in one byte
// string (below). Shared by both halves; header-only since the two halves
// are built into different binaries.
#pragma once

#include <glib.h>

#include <cstdint>
#include <cstring>

#include <optional>
#include <string>
#include <vector>

#include "bridge/engine.h"
#include "bridge/process_message.h"

namespace zrv::webkit {

// Names of the messages only the two halves exchange; page messages never
// start with this prefix.
inline constexpr const char* kInternalPrefix = "zrv:";
// To every web process: (page id, headers) of one view, "(t(a(ss)a(ss)as))";
// empty headers drop the view's entry.
inline constexpr const char* kHeaderPolicyMsg = "zrv:headers";
inline constexpr const char* kStatsMsg =
    "zrv:stats"; // page answers "zrv:stats=<module sets>;<process token>"
inline constexpr const char* kSelectionKey = "selection"; // context-menu user data
// Start data of every web process, a dictionary: the headers of every view
// as an array of the tuple above ...
inline constexpr const char* kInitHeadersKey = "headers";
// ... and the sites that get page functions, "(sibs)": the VK host, its port
// (0: the default), whether http is VK's too, the fast-dial page's address.
inline constexpr const char* kInitSitesKey = "sites";
inline constexpr const char* kSitesType = "(sibs)";

inline GVariant* SitesToVariant(const TPageSites& sites) {
    return g_variant_new(kSitesType, sites.vk.host.c_str(), sites.vk.port, sites.vk.allowHttp,
                         sites.fastDialUrl.c_str());
}

// Nothing (no page gets page functions) for a value of another shape.
inline TPageSites VariantToSites(GVariant* v) {
    TPageSites sites;
    if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE(kSitesType))) return sites;
    const char *host = nullptr, *fastDial = nullptr;
    gint32 port = 0;
    gboolean http = FALSE;
    g_variant_get(v, "(&sib&s)", &host, &port, &http, &fastDial);
    sites.vk = TVKSite{host, http != FALSE, port};
    sites.fastDialUrl = fastDial;
    return sites;
}

inline constexpr const char* kPolicyType = "(a(ss)a(ss)as)";

inline GVariant* PolicyToVariant(const TRequestHeaderPolicy& policy) {
    GVariantBuilder always, matching, prefixes;
    g_variant_builder_init(&always, G_VARIANT_TYPE("a(ss)"));
    g_variant_builder_init(&matching, G_VARIANT_TYPE("a(ss)"));
    g_variant_builder_init(&prefixes, G_VARIANT_TYPE("as"));
    for (const auto& [k, v] : policy.always)
        g_variant_builder_add(&always, "(ss)", k.c_str(), v.c_str());
    for (const auto& [k, v] : policy.matching)
        g_variant_builder_add(&matching, "(ss)", k.c_str(), v.c_str());
    for (const auto& p : policy.matchPrefixes)
        g_variant_builder_add(&prefixes, "s", p.c_str());
    return g_variant_new(kPolicyType, &always, &matching, &prefixes);
}

inline std::optional<TRequestHeaderPolicy> VariantToPolicy(GVariant* v) {
    if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE(kPolicyType))) return std::nullopt;
    TRequestHeaderPolicy p;
    GVariantIter *always, *matching, *prefixes;
    g_variant_get(v, kPolicyType, &always, &matching, &prefixes);
    const char *k, *val;
    while (g_variant_iter_next(always, "(&s&s)", &k, &val))
        p.always.emplace_back(k, val);
    while (g_variant_iter_next(matching, "(&s&s)", &k, &val))
        p.matching.emplace_back(k, val);
    while (g_variant_iter_next(prefixes, "&s", &k))
        p.matchPrefixes.emplace_back(k);
    g_variant_iter_free(always);
    g_variant_iter_free(matching);
    g_variant_iter_free(prefixes);
    return p;
}

// The wire form is one byte string ("ay"), which GLib hands over without a
// copy and without building a value per argument: every page message pays
// for it. Layout, in the machine's byte order (both ends are one machine):
//   u32 origin length, origin bytes, u32 argument count, then per argument a
//   tag byte (0 null, 1 bool, 2 int32, 3 double, 4 string) and its payload:
//   bool one byte, int32 four, double eight, string u32 length and bytes.
enum : uint8_t { kWireNull, kWireBool, kWireInt, kWireDouble, kWireString };

namespace wire {
inline void PutU32(std::string& out, uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
inline void PutBytes(std::string& out, const std::string& s) {
    PutU32(out, static_cast<uint32_t>(s.size()));
    out += s;
}
} // namespace wire

// The message's wire form with `origin` in place of the one it holds.
inline GVariant* MessageToVariant(const TProcessMessage& m, const std::string& origin) {
    std::string out;
    size_t size = 8 + origin.size();
    for (const auto& v : m.args())
        size += 9 + (v.index() == size_t(TMsgType::String) ? std::get<std::string>(v).size() : 0);
    out.reserve(size);
    wire::PutBytes(out, origin);
    wire::PutU32(out, static_cast<uint32_t>(m.GetSize()));
    for (const auto& v : m.args()) {
        switch (static_cast<TMsgType>(v.index())) {
        case TMsgType::Bool:
            out += char(kWireBool);
            out += char(std::get<bool>(v) ? 1 : 0);
            break;
        case TMsgType::Int: {
            out += char(kWireInt);
            int32_t i = std::get<int32_t>(v);
            out.append(reinterpret_cast<const char*>(&i), sizeof i);
            break;
        }
        case TMsgType::Double: {
            out += char(kWireDouble);
            double d = std::get<double>(v);
            out.append(reinterpret_cast<const char*>(&d), sizeof d);
            break;
        }
        case TMsgType::String: {
            const std::string& s = std::get<std::string>(v);
            out += char(kWireString);
            // Strings are UTF-8 on arrival; a page's string always is, our own are.
            if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr))
                wire::PutBytes(out, s);
            else
                wire::PutU32(out, 0);
            break;
        }
        case TMsgType::Null:
            out += char(kWireNull);
            break;
        }
    }
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, out.data(), out.size(), 1);
}

inline GVariant* MessageToVariant(const TProcessMessage& m) {
    return MessageToVariant(m, m.GetOrigin());
}

// Nothing for parameters of another shape, bytes that do not read as the wire
// form to their end (the other process is not trusted with them), or more
// than `maxArgs` arguments.
inline std::optional<TProcessMessage> VariantToMessage(const char* name, GVariant* params,
                                                       size_t maxArgs = static_cast<size_t>(-1)) {
    if (!name || !params || !g_variant_is_of_type(params, G_VARIANT_TYPE_BYTESTRING))
        return std::nullopt;
    gsize size = 0;
    const char* p = static_cast<const char*>(g_variant_get_fixed_array(params, &size, 1));
    const char* end = p + size;
    auto take = [&](void* to, size_t n) {
        if (static_cast<size_t>(end - p) < n) return false;
        memcpy(to, p, n);
        p += n;
        return true;
    };
    auto text = [&](std::string& to) {
        uint32_t n = 0;
        if (!take(&n, sizeof n) || static_cast<size_t>(end - p) < n ||
            !g_utf8_validate(p, static_cast<gssize>(n), nullptr))
            return false;
        to.assign(p, n);
        p += n;
        return true;
    };
    std::optional<TProcessMessage> m(std::in_place, name);
    std::string origin;
    uint32_t count = 0;
    if (!text(origin) || !take(&count, sizeof count) || count > maxArgs ||
        count > static_cast<size_t>(end - p))
        return std::nullopt;
    m->SetOrigin(std::move(origin));
    m->SetSize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t tag = 0;
        if (!take(&tag, 1)) return std::nullopt;
        switch (tag) {
        case kWireNull:
            break;
        case kWireBool: {
            uint8_t b = 0;
            if (!take(&b, 1)) return std::nullopt;
            m->SetBool(i, b != 0);
            break;
        }
        case kWireInt: {
            int32_t v = 0;
            if (!take(&v, sizeof v)) return std::nullopt;
            m->SetInt(i, v);
            break;
        }
        case kWireDouble: {
            double v = 0;
            if (!take(&v, sizeof v)) return std::nullopt;
            m->SetDouble(i, v);
            break;
        }
        case kWireString: {
            std::string v;
            if (!text(v)) return std::nullopt;
            m->SetString(i, std::move(v));
            break;
        }
        default:
            return std::nullopt;
        }
    }
    if (p != end) return std::nullopt;
    return m;
}

} // namespace zrv::webkit
