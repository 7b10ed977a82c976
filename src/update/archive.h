// The read-only archive the update extractor works on, independent of the library behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zrv {

enum class TArcItemKind {
    File,   // a regular file with data
    Folder, // a directory entry
    Link,   // a symbolic or hard link: never to be materialised
    Other   // devices, pipes, sockets and whatever else an archive may claim
};

// Receives an item's data block by block; returning false stops the extraction.
using TArcSink = std::function<bool(const char* data, size_t size)>;

// Items are numbered 0..ItemCount()-1 in archive order. Paths are the
// archive's own text (UTF-8 where the format says so) and are outside input:
// they may hold "..", begin with "/" or use "\" as separator.
class TZrvArchive {
public:
    virtual ~TZrvArchive() = default;

    // Opens the archive file and reads its item list; false when the file is
    // missing or is no archive this reader knows. An open archive is closed first.
    virtual bool Open(const std::string& path) = 0;
    virtual int ItemCount() const = 0;
    virtual TArcItemKind ItemKind(int index) const = 0;
    bool IsFolder(int index) const { return ItemKind(index) == TArcItemKind::Folder; }
    virtual std::string ItemPath(int index) const = 0;
    // Size the archive declares for the item (-1 when unknown); the data may differ.
    virtual int64_t ItemSize(int index) const = 0;
    // Feeds the data of a file item to `sink`; false on a damaged or encrypted
    // item, a bad index or when the sink stopped. Reading items in ascending
    // order is the cheap way; any order works.
    virtual bool Extract(int index, const TArcSink& sink) = 0;
    virtual void Close() = 0;
};

// Makes a fresh archive reader; the owner of the updater decides which one.
using TZrvArchiveFactory = std::function<std::unique_ptr<TZrvArchive>()>;

} // namespace zrv
