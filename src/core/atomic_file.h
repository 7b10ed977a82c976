// Whole-file reads and crash-safe whole-file writes.
#pragma once

#include <optional>
#include <string>

namespace zrv {

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`, then flushes the folder, so a crash or a power cut
// leaves either the old or the new file. The file is created 0600.
// Returns false (and leaves the old file untouched) on any failure.
bool WriteFileAtomic(const std::string& path, const std::string& bytes);
// Flushes the folder holding `path` (its entries: creations, renames) to disk.
void SyncParentDir(const std::string& path);

// The whole content of a file, or nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

bool FileExists(const std::string& path);
bool DirExists(const std::string& path);

} // namespace zrv
