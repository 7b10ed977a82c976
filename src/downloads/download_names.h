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
// dir + "/" + name, or name with " (k)" before its extension for the first
// k = 1, 2, ... that is free. A taken path with "<path>.state" beside it is an
// unfinished download of the same file and is used again.
std::string UniqueFilePath(const std::string& dir, const std::string& name);
// "00:00:SS", "00:MM:SS" or "H..H:MM:SS" (hours not limited).
std::string SecondsToTimeText(int t);
// printf's "%<width>.<prec>f" with a comma as the decimal separator.
std::string FormatFixed(double value, int width, int prec);
// The extension of a file name: the part from its last ".", or "".
std::string FileExtension(const std::string& name);

} // namespace zrv
