// The description of the latest version that the product site answers the update check with.
#pragma once

#include <string>

#include "core/version.h"

namespace zrv {

class TZrvUpdateInfo {
public:
    std::string updateurl;  // address of the update archive
    std::string distriburl; // address of a full installer, kept for completeness
    TZrvVersion version{0, 0, 0};
    std::string description; // line breaks as CR LF
    // Ed25519 signature of the archive at `updateurl`, 128 hex digits; an
    // archive is installed only when it verifies against the built-in key.
    std::string signature;

    void Clear();
    // Clears, then reads the answer. False when the text is not a JSON object
    // (everything stays cleared, and 0.0.0 is never newer than us).
    bool LoadJSON(const std::string& json);
    bool LoadJSONFile(const std::string& filename);
};

} // namespace zrv
