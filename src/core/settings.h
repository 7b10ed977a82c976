// The settings store: one JSON document of dotted-path keys, settings.jso.
#pragma once

#include <cstdint>
#include <string>

#include "core/json_file.h"
#include "core/store_saver.h"

namespace zrv {

class TSettingsRegistry {
public:
    // Loads the file; a missing file starts empty, a broken one is set aside
    // as "<file>.bad" and the store starts empty.
    explicit TSettingsRegistry(std::string conffile);
    // Writes the file when a change has not reached it yet.
    ~TSettingsRegistry();
    TSettingsRegistry(const TSettingsRegistry&) = delete;
    TSettingsRegistry& operator=(const TSettingsRegistry&) = delete;

    std::string getString(const std::string& path) const;
    void setString(const std::string& path, const std::string& val);
    int32_t getInt(const std::string& path) const;
    int32_t getIntDef(const std::string& path, int32_t def) const;
    void setInt(const std::string& path, int32_t val);
    // Writes the document (atomically); false when it could not be written.
    // Changes are written by themselves within a couple of seconds (on the
    // main loop) and at destruction; this writes at once.
    bool Flush();
    // A change has not reached the file yet.
    bool pending() const { return saver_.pending(); }

    const std::string& configFile() const { return configFile_; }
    const Json& document() const { return ajax_; }

private:
    std::string configFile_;
    Json ajax_;
    TZrvStoreSaver saver_;

    void Set(const std::string& path, Json val);
};

// The store of this process, created on first use at GetUserDir()/settings.jso.
TSettingsRegistry& GetSettings();
// Writes and forgets the store; does nothing when there is none.
void FreeSettings();

} // namespace zrv
