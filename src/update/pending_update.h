// The hand-over of a prepared update to the updater program, and the helpers around it.
#pragma once

#include <string>

#include "core/version.h"

namespace zrv {

// The updater program's file name on this system, and the name the archive
// may still carry from elsewhere.
inline constexpr const char* kUpdaterProgram = "updater";
inline constexpr const char* kUpdaterProgramAlt = "updater.exe";

// The path of the updater program in `folder` ("updater" before
// "updater.exe"), empty when there is none.
std::string FindUpdaterProgram(const std::string& folder);

// Starts the program as a new process in its own folder, without arguments
// and without waiting; false when it could not be started.
bool RunProgram(const std::string& path);

// Deletes every file directly in `folder` except hidden ones; sub-folders and
// what is in them stay. Failures are ignored.
void ClearUpdaterDir(const std::string& folder);

// Start-up: when `folder` holds a complete prepared update (the updater
// program, updater.jso and update.7z) for a version newer than `current`,
// starts the updater program and returns true: the caller must end at once.
// Otherwise, and also when the program cannot be started, empties the folder
// and returns false, so the program starts normally and offers the update again.
bool RunPendingUpdate(const std::string& folder, const TZrvVersion& current = kZrvVersion);

} // namespace zrv
