// Form fields written as a URL-encoded or multipart body.
#pragma once

#include <string>
#include <vector>

namespace zrv {

struct TPostPair {
    std::string key;
    std::string value;
    std::vector<std::string> values; // several values; when not empty they replace `value`
    std::string filename;            // a file field when not empty
    std::string contentType;
};

class TPostData {
public:
    void SetVal(const std::string& key, const std::string& val);
    void SetMultiVal(const std::string& key, const std::vector<std::string>& vals);
    void SetFile(const std::string& key, const std::string& filename,
                 const std::string& contentType);
    std::string GetVal(const std::string& key) const;
    void Clear() { Pairs.clear(); }

    // key=value items joined with "&"; every byte of the UTF-8 text that is not
    // an ASCII letter or digit becomes %XX (upper-case hex). File pairs are skipped.
    void WriteUrlEncode(std::string& out) const;
    std::string UrlEncoded() const;
    // A multipart/form-data body with the given boundary; text in the ANSI code page.
    void WriteMultipartStr(std::string& out, const std::string& boundary) const;

    std::vector<TPostPair> Pairs;

private:
    TPostPair& FindOrAdd(const std::string& key);
};

// Percent-encodes every byte that is not an ASCII letter or digit.
std::string UrlEncodeStrict(const std::string& text);

} // namespace zrv
