// What sites may do beyond showing pages (desktop notifications, location, camera, microphone):
// the user's answers per site, kept in the user folder, and the question asked first.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bridge/engine.h"

namespace zrv {

class TPermissionStore {
public:
    enum class TAnswer { Ask, Allow, Deny };

    // `path`: the store file in the user folder ("" keeps answers in memory only).
    explicit TPermissionStore(std::string path);

    TAnswer Get(const std::string& origin, TPermissionKind kind) const;
    // Remembers the answer and writes the file.
    void Set(const std::string& origin, TPermissionKind kind, bool allow);
    // The sites with that answer for notifications, for the engine to know
    // before any page asks.
    std::vector<std::string> NotificationOrigins(bool allowed) const;

    // The question put to the user: "Разрешить уведомления от vk.com?".
    static std::string Question(const std::string& origin, TPermissionKind kind);

private:
    std::string path_;
    // origin -> kind name -> allowed
    std::map<std::string, std::map<std::string, bool>> answers_;
    void Save() const;
};

} // namespace zrv
