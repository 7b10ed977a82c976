// Dotted-path access into nested JSON objects.
#include "core/json_path.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace zrv {

namespace {

// Saturates to the 32-bit range instead of wrapping, so 3000000000 gives INT32_MAX and -3000000000
// gives INT32_MIN.
int32_t Clamp32(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

} // namespace

// Walks the path one dot-separated segment at a time, checking that the current value is an object
// before each lookup. For "MainWin.Width" on {"MainWin":5}, the second step finds a number and
// returns nullptr.
const Json* JsonFind(const Json& root, const std::string& path) {
    const Json* cur = &root;
    size_t start = 0;
    for (;;) {
        size_t dot = path.find('.', start);
        std::string name =
            path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!cur->is_object()) return nullptr;
        auto it = cur->find(name);
        if (it == cur->end()) return nullptr;
        cur = &*it;
        if (dot == std::string::npos) return cur;
        start = dot + 1;
    }
}

// Non-object values in the way are overwritten. Setting "a.b" on {"a":5} gives {"a":{"b":value}},
// and the 5 is lost.
void JsonSet(Json& root, const std::string& path, Json value) {
    if (!root.is_object()) root = Json::object();
    Json* cur = &root;
    size_t start = 0;
    for (;;) {
        size_t dot = path.find('.', start);
        std::string name =
            path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (dot == std::string::npos) {
            (*cur)[name] = std::move(value);
            return;
        }
        // operator[] inserts a null member when the name is missing, and the next line turns that
        // null into an object.
        Json& next = (*cur)[name];
        if (!next.is_object()) next = Json::object();
        cur = &next;
        start = dot + 1;
    }
}

int32_t JsonAsInt(const Json& value) {
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
        return Clamp32(value.get<int64_t>());
    case Json::value_t::number_unsigned: {
        uint64_t u = value.get<uint64_t>();
        // Negative integers arrive as number_integer, so only the upper bound needs checking here.
        return u > INT32_MAX ? INT32_MAX : static_cast<int32_t>(u);
    }
    case Json::value_t::number_float: {
        double d = value.get<double>();
        if (!std::isfinite(d)) return 0;
        // The range checks run before the cast because converting an out-of-range double to
        // int32_t is undefined. nearbyint in the default rounding mode turns 2.5 into 2 and 3.5
        // into 4.
        if (d >= 2147483647.0) return INT32_MAX;
        if (d <= -2147483648.0) return INT32_MIN;
        return static_cast<int32_t>(std::nearbyint(d)); // default mode: half to even
    }
    case Json::value_t::string: {
        const std::string& s = value.get_ref<const std::string&>();
        if (s.empty()) return 0;
        // errno is cleared so that ERANGE can only come from this strtoll call. Leading blanks and
        // a sign are accepted but trailing text is not: " 42" gives 42, "42 " gives 0, and
        // "3000000000" gives 0.
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(s.c_str(), &end, 10);
        if (end == s.c_str() || *end != '\0' || errno == ERANGE) return 0;
        if (v > INT32_MAX || v < INT32_MIN) return 0;
        return static_cast<int32_t>(v);
    }
    default:
        return 0;
    }
}

std::string JsonAsString(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return value.get<std::string>();
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // dump() gives the JSON spelling: true becomes "true", 1.5 becomes "1.5".
        return value.dump();
    default:
        return "";
    }
}

std::string JsonStr(const Json& obj, const char* key, const std::string& def) {
    if (!obj.is_object()) return def;
    auto it = obj.find(key);
    // Only strings count here; a number member yields the default.
    if (it == obj.end() || !it->is_string()) return def;
    return it->get<std::string>();
}

int32_t JsonInt(const Json& obj, const char* key, int32_t def) {
    if (!obj.is_object()) return def;
    auto it = obj.find(key);
    // Strings pass this check, so "12" gives 12, but "abc" gives 0 from JsonAsInt rather than the
    // default.
    if (it == obj.end() || !(it->is_number() || it->is_boolean() || it->is_string())) return def;
    return JsonAsInt(*it);
}

bool JsonBool(const Json& obj, const char* key, bool def) {
    if (!obj.is_object()) return def;
    auto it = obj.find(key);
    if (it == obj.end()) return def;
    if (it->is_boolean()) return it->get<bool>();
    // A fractional number is rounded first, so 0.4 reads as false and 0.6 as true; a string member
    // gives the default.
    if (it->is_number()) return JsonAsInt(*it) != 0;
    return def;
}

} // namespace zrv
