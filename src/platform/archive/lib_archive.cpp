// The update archive reader on libarchive: 7z and the other common archive formats.
#include "platform/archive/lib_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <vector>

namespace zrv {

namespace {

// libarchive turns the UTF-16 names of 7z and zip into the current locale's
// charset and gives up (no name at all) where that is plain "C". Names are
// UTF-8 everywhere in this program, so the reader runs under a UTF-8 locale
// of its own thread, whatever the process's locale is.
class TUtf8Scope {
public:
    TUtf8Scope() {
        static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (utf8) old_ = uselocale(utf8);
    }
    ~TUtf8Scope() {
        if (old_) uselocale(old_);
    }
    TUtf8Scope(const TUtf8Scope&) = delete;
    TUtf8Scope& operator=(const TUtf8Scope&) = delete;

private:
    locale_t old_ = static_cast<locale_t>(0);
};

// The update comes as a 7z archive and nothing else: every other format and
// outer compression libarchive knows is more parser code a forged download
// could reach (7z's own codecs live inside its reader).
archive* NewReader(const std::string& path) {
    archive* a = archive_read_new();
    if (!a) return nullptr;
    archive_read_support_format_7zip(a);
    if (archive_read_open_filename(a, path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        archive_read_free(a);
        return nullptr;
    }
    return a;
}

// Warnings (an odd charset, an unknown extension field) still give a usable header.
bool HeaderOk(int rc) {
    return rc == ARCHIVE_OK || rc == ARCHIVE_WARN;
}

TArcItemKind KindOf(archive_entry* e) {
    // A hard link may come with the regular-file type; it carries no data of its own.
    if (archive_entry_hardlink(e)) return TArcItemKind::Link;
    switch (archive_entry_filetype(e)) {
    case AE_IFREG:
        return TArcItemKind::File;
    case AE_IFDIR:
        return TArcItemKind::Folder;
    case AE_IFLNK:
        return TArcItemKind::Link;
    default:
        return TArcItemKind::Other;
    }
}

std::string PathOf(archive_entry* e) {
    if (const char* p = archive_entry_pathname_utf8(e)) return p;
    if (const char* p = archive_entry_pathname(e)) return p;
    return "";
}

} // namespace

TLibArchive::~TLibArchive() {
    Close();
}

void TLibArchive::DropReader() {
    if (reader_) archive_read_free(reader_);
    reader_ = nullptr;
    next_ = 0;
}

void TLibArchive::Close() {
    DropReader();
    items_.clear();
    path_.clear();
}

bool TLibArchive::Rewind() {
    DropReader();
    reader_ = NewReader(path_);
    return reader_ != nullptr;
}

bool TLibArchive::Open(const std::string& path) {
    TUtf8Scope utf8;
    Close();
    path_ = path;
    if (!Rewind()) {
        Close();
        return false;
    }
    archive_entry* e = nullptr;
    for (;;) {
        int rc = archive_read_next_header(reader_, &e);
        if (rc == ARCHIVE_EOF) break;
        if (!HeaderOk(rc)) {
            // A list we cannot read to its end is a damaged archive.
            Close();
            return false;
        }
        Item it;
        it.path = PathOf(e);
        it.kind = KindOf(e);
        it.size = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
        items_.push_back(std::move(it));
    }
    // An empty file or plain text is read as no archive at all; a real
    // archive with no items is fine.
    if (items_.empty() && archive_format(reader_) == 0) {
        Close();
        return false;
    }
    DropReader();
    return true;
}

TArcItemKind TLibArchive::ItemKind(int index) const {
    return Valid(index) ? items_[index].kind : TArcItemKind::Other;
}

std::string TLibArchive::ItemPath(int index) const {
    return Valid(index) ? items_[index].path : std::string();
}

int64_t TLibArchive::ItemSize(int index) const {
    return Valid(index) ? items_[index].size : -1;
}

bool TLibArchive::Extract(int index, const TArcSink& sink) {
    if (!Valid(index) || items_[index].kind != TArcItemKind::File) return false;
    TUtf8Scope utf8;
    if (!reader_ || index < next_) {
        if (!Rewind()) return false;
    }
    archive_entry* e = nullptr;
    while (next_ <= index) {
        if (!HeaderOk(archive_read_next_header(reader_, &e))) {
            DropReader();
            return false;
        }
        ++next_;
    }
    std::vector<char> buf(64 * 1024);
    for (;;) {
        la_ssize_t n = archive_read_data(reader_, buf.data(), buf.size());
        if (n == 0) return true;
        if (n < 0 || !sink(buf.data(), static_cast<size_t>(n))) {
            // The reader is somewhere inside the item: start over next time.
            DropReader();
            return false;
        }
    }
}

std::unique_ptr<TZrvArchive> NewLibArchive() {
    return std::make_unique<TLibArchive>();
}

} // namespace zrv
