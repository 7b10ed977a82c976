// updater.jso: the record of a prepared update, for the updater program and the next start.
#pragma once

#include <string>

#include "core/json_file.h"
#include "core/version.h"

namespace zrv {

class TZrvUpdaterData {
public:
    TZrvVersion curVersion{0, 0, 0}; // the version that prepared the update
    TZrvVersion updVersion{0, 0, 0}; // the version the update installs
    std::string programPath;         // folder of our executable, ending with "/"

    void Clear();
    // False when the file could not be written (an older one is kept whole).
    bool SaveData(const std::string& path) const;
    // Clears, then reads what the file holds; false when there is no usable file.
    bool LoadData(const std::string& path);
};

// [major, minor, patch] as a JSON array, and back: anything but an array of
// exactly three 32-bit integers reads as 0.0.0.
Json VersionToJson(const TZrvVersion& v);
TZrvVersion VersionFromJson(const Json& j);

} // namespace zrv
