// Names of downloaded files: taken from addresses and web pages, cleaned, made unique.
#pragma once

#include <string>

namespace zrv {

// The part after the last "/" (a "/" as the very last character does not
// count), without any "?" and what follows it.
std::string FileNameFromURL(const std::string& url);
// Replaces / \ : * ' ? " | CR LF TAB with "_"; anything else stays.
std::string CleanFileName(const std::string& name);
// A name that is safe as one path component inside a folder: cleaned, and
// never empty, "." or ".." (those become "_").
std::string SafePathComponent(const std::string& name);
// &amp; &lt; &gt; &nbsp; &quot; and &#<decimal>; become their characters; an
// "&" that starts nothing we know (or a number without its ";") stays as it is.
std::string DecodeHTMLEntities(const std::string& name);
// The longest file name the download folder takes, in bytes, less the
// ".state" the progress file adds.
constexpr size_t kMaxDownloadNameBytes = 255 - 6;
// Cuts a name to `maxBytes` on a UTF-8 character boundary, keeping its
// extension (unless the extension alone is too long).
std::string FitFileName(const std::string& name, size_t maxBytes = kMaxDownloadNameBytes);
// Picks dir + "/" + name, or name with " (k)" before its extension for the
// first k = 1, 2, ... that is free, and reserves it: the empty file is
// created there (never through a symbolic link, never over anything that
// exists), and "<path>.state" must be free as well, so no other download and
// no file of the user's shares the name. `created` tells whether the file
// was created; false (with the first candidate) when the folder refuses.
std::string UniqueFilePath(const std::string& dir, const std::string& name, bool& created);
// The folder dir + "/" + name (or "name (k)") for an album, created when
// missing; a symbolic link or a file of that name is passed over. The first
// candidate when the folder cannot be created (its downloads then fail).
std::string DownloadSubfolder(const std::string& dir, const std::string& name);
// "00:00:SS", "00:MM:SS" or "H..H:MM:SS" (hours not limited).
std::string SecondsToTimeText(int t);
// printf's "%<width>.<prec>f" with a comma as the decimal separator.
std::string FormatFixed(double value, int width, int prec);
// The extension of a file name: the part from its last ".", or "".
std::string FileExtension(const std::string& name);

} // namespace zrv
