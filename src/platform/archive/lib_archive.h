// The update archive reader on libarchive: 7z and the other common archive formats.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "update/archive.h"

struct archive;

namespace zrv {

// libarchive reads item by item; random access is given by remembering how
// far the open reader has got and starting over only when asked to go back.
class TLibArchive : public TZrvArchive {
public:
    TLibArchive() = default;
    ~TLibArchive() override;
    TLibArchive(const TLibArchive&) = delete;
    TLibArchive& operator=(const TLibArchive&) = delete;

    bool Open(const std::string& path) override;
    int ItemCount() const override { return static_cast<int>(items_.size()); }
    TArcItemKind ItemKind(int index) const override;
    std::string ItemPath(int index) const override;
    int64_t ItemSize(int index) const override;
    bool Extract(int index, const TArcSink& sink) override;
    void Close() override;

private:
    struct Item {
        std::string path;
        TArcItemKind kind = TArcItemKind::Other;
        int64_t size = -1;
    };
    std::string path_;
    std::vector<Item> items_;
    archive* reader_ = nullptr;
    int next_ = 0; // index of the header the reader gives next

    bool Rewind();
    void DropReader();
    bool Valid(int index) const { return index >= 0 && index < ItemCount(); }
};

// The factory the program hands to its updater.
std::unique_ptr<TZrvArchive> NewLibArchive();

} // namespace zrv
