// Writes small test archives (7z, tar, zip) with libarchive's writer, hostile entries included.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zrv::test {

// One entry to write; the factory functions below fill path, data and type in that order.
struct TArcEntry {
    // Hardlink entries are written as regular files of size zero that name their target, and
    // Symlink entries carry the target as the link value.
    enum Type { File, Dir, Symlink, Hardlink };
    std::string path;
    std::string data; // file content, or the link target
    Type type = File;
};

inline TArcEntry ArcFile(std::string path, std::string data) {
    return {std::move(path), std::move(data), TArcEntry::File};
}
inline TArcEntry ArcDir(std::string path) {
    return {std::move(path), "", TArcEntry::Dir};
}
inline TArcEntry ArcSymlink(std::string path, std::string target) {
    return {std::move(path), std::move(target), TArcEntry::Symlink};
}
inline TArcEntry ArcHardlink(std::string path, std::string target) {
    return {std::move(path), std::move(target), TArcEntry::Hardlink};
}

// `format` is a libarchive writer name: "7zip", "pax", "zip".
// Written under a UTF-8 locale: the 7z writer damages non-ASCII names otherwise.
inline void MakeArchive(const std::string& file, const std::string& format,
                        const std::vector<TArcEntry>& entries) {
    // Created once per process and reused by every call; the mask covers only character
    // classification and conversion (LC_CTYPE).
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // Switches only the calling thread's locale, and the previous one is kept so the guard below
    // can put it back.
    locale_t old = uselocale(utf8);
    // Restores the thread's locale on every exit from the function, the throws below included.
    struct Restore {
        locale_t old;
        ~Restore() { uselocale(old); }
    } restore{old};
    archive* a = archive_write_new();
    // A format name libarchive does not know and a file that cannot be opened both end here; the
    // error text is copied before the handle is freed because the handle holds it.
    if (archive_write_set_format_by_name(a, format.c_str()) != ARCHIVE_OK ||
        archive_write_open_filename(a, file.c_str()) != ARCHIVE_OK) {
        std::string err = archive_error_string(a) ? archive_error_string(a) : "?";
        archive_write_free(a);
        throw std::runtime_error("cannot write " + file + ": " + err);
    }
    for (const auto& en : entries) {
        archive_entry* e = archive_entry_new();
        // Paths go in as UTF-8 bytes unchanged, so "../x", absolute and backslash names reach the
        // archive exactly as given.
        archive_entry_set_pathname_utf8(e, en.path.c_str());
        // A fixed modification time, so no entry's time depends on when the test runs.
        archive_entry_set_mtime(e, 1700000000, 0);
        switch (en.type) {
        case TArcEntry::File:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            // The header declares the size before any data is written; it has to match the bytes
            // passed to archive_write_data below.
            archive_entry_set_size(e, static_cast<la_int64_t>(en.data.size()));
            break;
        case TArcEntry::Dir:
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
            break;
        case TArcEntry::Symlink:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_perm(e, 0777);
            archive_entry_set_symlink_utf8(e, en.data.c_str());
            break;
        case TArcEntry::Hardlink:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_hardlink_utf8(e, en.data.c_str());
            archive_entry_set_size(e, 0);
            break;
        }
        // Warnings are accepted; only results below ARCHIVE_WARN abort, and the entry and the
        // writer are both freed before throwing.
        if (archive_write_header(a, e) < ARCHIVE_WARN) {
            std::string err = archive_error_string(a) ? archive_error_string(a) : "?";
            archive_entry_free(e);
            archive_write_free(a);
            throw std::runtime_error("cannot add " + en.path + ": " + err);
        }
        // Only regular files carry data; an empty file needs no data call, and links and folders
        // have none.
        if (en.type == TArcEntry::File && !en.data.empty())
            archive_write_data(a, en.data.data(), en.data.size());
        archive_entry_free(e);
    }
    // Closing flushes what is buffered to the file; without it the archive on disk can be left
    // incomplete.
    archive_write_close(a);
    archive_write_free(a);
}

} // namespace zrv::test
