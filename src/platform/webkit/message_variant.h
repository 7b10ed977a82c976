// How a process message travels in a WebKitUserMessage: parameters are the
// tuple (origin, [arguments]) of GVariant type "(sav)", each argument a
// boolean, int32, double, string or the unit "()" for null. Shared by both
// halves; header-only since the two halves are built into different binaries.
#pragma once

#include <glib.h>

#include <optional>
#include <string>

#include "bridge/process_message.h"

namespace zrv::webkit {

// Names of the messages only the two halves exchange; page messages never
// start with this prefix.
inline constexpr const char* kInternalPrefix = "zrv:";
inline constexpr const char* kHeaderPolicyMsg = "zrv:headers"; // browser -> page
inline constexpr const char* kHelloMsg = "zrv:hello";          // page -> browser: new page
inline constexpr const char* kEchoMsg = "zrv:echo";            // bare echo for measurements
inline constexpr const char* kBurstMsg = "zrv:burst";          // page sends n bare messages
inline constexpr const char* kStatsMsg = "zrv:stats";     // page answers "zrv:stats=<module sets>"
inline constexpr const char* kSelectionKey = "selection"; // context-menu user data

inline GVariant* MessageToVariant(const TProcessMessage& m) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
    for (const auto& v : m.args()) {
        GVariant* item = nullptr;
        switch (static_cast<TMsgType>(v.index())) {
        case TMsgType::Bool:
            item = g_variant_new_boolean(std::get<bool>(v));
            break;
        case TMsgType::Int:
            item = g_variant_new_int32(std::get<int32_t>(v));
            break;
        case TMsgType::Double:
            item = g_variant_new_double(std::get<double>(v));
            break;
        case TMsgType::String: {
            const std::string& s = std::get<std::string>(v);
            // GVariant strings must be valid UTF-8 without NULs; a page's
            // string always is, our own are.
            item = g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)
                       ? g_variant_new_string(s.c_str())
                       : g_variant_new_string("");
            break;
        }
        case TMsgType::Null:
            item = g_variant_new_tuple(nullptr, 0);
            break;
        }
        g_variant_builder_add(&args, "v", item);
    }
    return g_variant_new("(sav)", m.GetOrigin().c_str(), &args);
}

// Nothing for parameters of another shape, or beyond `maxArgs`.
inline std::optional<TProcessMessage> VariantToMessage(const char* name, GVariant* params,
                                                       size_t maxArgs = static_cast<size_t>(-1)) {
    if (!name || !params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sav)")))
        return std::nullopt;
    TProcessMessage m(name);
    const char* origin = nullptr;
    GVariantIter* it = nullptr;
    g_variant_get(params, "(&sav)", &origin, &it);
    m.SetOrigin(origin ? origin : "");
    if (g_variant_iter_n_children(it) > maxArgs) {
        g_variant_iter_free(it);
        return std::nullopt;
    }
    GVariant* item = nullptr;
    size_t i = 0;
    while (g_variant_iter_next(it, "v", &item)) {
        if (g_variant_is_of_type(item, G_VARIANT_TYPE_BOOLEAN))
            m.SetBool(i, g_variant_get_boolean(item));
        else if (g_variant_is_of_type(item, G_VARIANT_TYPE_INT32))
            m.SetInt(i, g_variant_get_int32(item));
        else if (g_variant_is_of_type(item, G_VARIANT_TYPE_DOUBLE))
            m.SetDouble(i, g_variant_get_double(item));
        else if (g_variant_is_of_type(item, G_VARIANT_TYPE_STRING))
            m.SetString(i, g_variant_get_string(item, nullptr));
        else
            m.SetNull(i);
        g_variant_unref(item);
        ++i;
    }
    g_variant_iter_free(it);
    return m;
}

} // namespace zrv::webkit
