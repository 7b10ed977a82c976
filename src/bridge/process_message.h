// A process message: a name, an ordered list of null/bool/int/double/string
// arguments and the origin of the frame that sent it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zrv {

enum class TMsgType { Null, Bool, Int, Double, String };

using TMsgValue = std::variant<std::monostate, bool, int32_t, double, std::string>;

// Readers never check the stored type: a missing argument or one of another
// type reads as the empty value of the type asked for.
class TProcessMessage {
public:
    TProcessMessage() = default;
    explicit TProcessMessage(std::string name) : name_(std::move(name)) {}

    const std::string& GetName() const { return name_; }
    size_t GetSize() const { return args_.size(); }
    // Growing fills with null.
    void SetSize(size_t n) { args_.resize(n); }

    TMsgType GetType(size_t i) const {
        return i < args_.size() ? static_cast<TMsgType>(args_[i].index()) : TMsgType::Null;
    }
    bool GetBool(size_t i) const { return Get<bool>(i, false); }
    int32_t GetInt(size_t i) const { return Get<int32_t>(i, 0); }
    double GetDouble(size_t i) const { return Get<double>(i, 0.0); }
    std::string GetString(size_t i) const { return Get<std::string>(i, std::string()); }
    const TMsgValue& GetValue(size_t i) const { return args_.at(i); }

    void SetNull(size_t i) { Put(i, std::monostate{}); }
    void SetBool(size_t i, bool v) { Put(i, v); }
    void SetInt(size_t i, int32_t v) { Put(i, v); }
    void SetDouble(size_t i, double v) { Put(i, v); }
    void SetString(size_t i, std::string v) { Put(i, std::move(v)); }
    void SetValue(size_t i, TMsgValue v) { Put(i, std::move(v)); }

    // Page-to-native messages carry the origin of the frame whose page called
    // the function ("https://vk.com", "file:///path/page.html"); the engine
    // fills it in, never the page. Empty on native-to-page messages.
    const std::string& GetOrigin() const { return origin_; }
    void SetOrigin(std::string origin) { origin_ = std::move(origin); }

    const std::vector<TMsgValue>& args() const { return args_; }

private:
    std::string name_;
    std::string origin_;
    std::vector<TMsgValue> args_;

    template <class T> T Get(size_t i, T def) const {
        if (i >= args_.size()) return def;
        const T* v = std::get_if<T>(&args_[i]);
        return v ? *v : def;
    }
    void Put(size_t i, TMsgValue v) {
        if (i >= args_.size()) args_.resize(i + 1);
        args_[i] = std::move(v);
    }
};

// What a page may push through one function call into the browser process.
// A call beyond these limits is refused whole (nothing is sent): cutting it
// down would hand the browser side arguments the page never passed.
inline constexpr size_t kMaxPageArgs = 16;
inline constexpr size_t kMaxPageStringBytes = 64 * 1024;
inline constexpr size_t kMaxPageNameBytes = 256;

// True when the message keeps to the limits above (name included).
bool WithinPageLimits(const TProcessMessage& msg);

} // namespace zrv
