// Form fields written as a URL-encoded or multipart body.
#include "core/post_data.h"

#include "core/atomic_file.h"
#include "core/charset.h"

namespace zrv {

// Linear search that returns the first pair with this key, so pairs keep their insertion order. A
// missing key is appended with every other field empty.
TPostPair& TPostData::FindOrAdd(const std::string& key) {
    for (auto& p : Pairs)
        if (p.key == key) return p;
    Pairs.push_back(TPostPair{key, "", {}, "", ""});
    return Pairs.back();
}

// Clearing values and filename turns the pair back into a plain text field; contentType is left as
// it was.
void TPostData::SetVal(const std::string& key, const std::string& val) {
    auto& p = FindOrAdd(key);
    p.value = val;
    p.values.clear();
    p.filename.clear();
}

// An empty vals leaves both value and values empty, and the URL-encoded form then writes "key="
// once.
void TPostData::SetMultiVal(const std::string& key, const std::vector<std::string>& vals) {
    auto& p = FindOrAdd(key);
    p.value.clear();
    p.filename.clear();
    p.values = vals;
}

void TPostData::SetFile(const std::string& key, const std::string& filename,
                        const std::string& contentType) {
    auto& p = FindOrAdd(key);
    p.value.clear();
    p.values.clear();
    p.filename = filename;
    p.contentType = contentType;
}

// Only `value` is returned, so a multi-value pair, a file pair or a missing key all give "".
std::string TPostData::GetVal(const std::string& key) const {
    for (const auto& p : Pairs)
        if (p.key == key) return p.value;
    return "";
}

// Hyphen, dot, underscore, tilde and space are encoded too: "a b.c" gives "a%20b%2Ec", and UTF-8
// "é" gives "%C3%A9". The reserve covers the worst case of three bytes out per byte in.
std::string UrlEncodeStrict(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void TPostData::WriteUrlEncode(std::string& out) const {
    bool firstPair = true;
    for (const auto& p : Pairs) {
        if (!p.filename.empty()) continue;
        // firstPair is cleared only after a non-file pair is written, so a leading file pair adds
        // no "&". Pairs a=[1,2] and b=x give "a=1&a=2&b=x".
        auto item = [&](const std::string& v, bool firstValue) {
            if (!firstValue || !firstPair) out += '&';
            out += UrlEncodeStrict(p.key);
            out += '=';
            out += UrlEncodeStrict(v);
        };
        if (!p.values.empty()) {
            for (size_t i = 0; i < p.values.size(); ++i)
                item(p.values[i], i == 0);
        } else {
            item(p.value, true);
        }
        firstPair = false;
    }
}

std::string TPostData::UrlEncoded() const {
    std::string s;
    WriteUrlEncode(s);
    return s;
}

void TPostData::WriteMultipartStr(std::string& out, const std::string& boundary) const {
    for (const auto& p : Pairs) {
        out += "--" + boundary + "\r\n";
        if (!p.filename.empty()) {
            // When the path has no slash, find_last_of returns npos and npos + 1 wraps to 0, so
            // the whole name is kept; "/tmp/a.txt" gives "a.txt".
            std::string base = p.filename.substr(p.filename.find_last_of('/') + 1);
            out += Utf8ToAnsi("Content-Disposition: form-data; name=\"" + p.key +
                              "\"; filename=\"" + base + "\"\r\n");
            out += "Content-Type: " + p.contentType + "\r\n\r\n";
            // The file's bytes go in unconverted; a file that cannot be read gives an empty part.
            out += ReadWholeFile(p.filename).value_or("");
        } else {
            out += Utf8ToAnsi("Content-Disposition: form-data; name=\"" + p.key + "\"\r\n\r\n");
            out += Utf8ToAnsi(p.value);
        }
        out += "\r\n";
    }
    // The closing delimiter ends the body without a trailing CRLF.
    out += "--" + boundary + "--";
}

} // namespace zrv
