// The user's bookmarks behind the fast-dial page, kept in memory and in bookmarks.jso.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/json_file.h"
#include "core/store_saver.h"

namespace zrv {

struct TBookmark {
    std::string title;
    std::string url;
    std::string favicon; // absolute address of the page icon, empty when unknown

    bool operator==(const TBookmark&) const = default;
};

class TBMStorage;
using TBMAddEvent = std::function<void(TBMStorage* sender, const TBookmark& bm)>;
using TBMDelEvent = std::function<void(TBMStorage* sender, int idx)>;

// Positions are 0-based; position 0 is the first tile. Duplicate addresses are
// allowed. The file is read once when the store is created; every change is
// written a couple of seconds later (on the main loop) and, if still behind,
// when the store is destroyed.
class TBMStorage {
public:
    explicit TBMStorage(const std::string& filen);
    // Writes the file if it is behind, then frees the list.
    ~TBMStorage();
    TBMStorage(const TBMStorage&) = delete;
    TBMStorage& operator=(const TBMStorage&) = delete;

    int count() const { return static_cast<int>(BMList.size()); }
    // A copy of the bookmark at a valid position.
    TBookmark getItem(int i) const { return BMList.at(static_cast<size_t>(i)); }
    // Appends a copy, then raises onAddBM.
    void add(const TBookmark& bm);
    // Removes a valid position, then raises onDelBM with it; other positions
    // are ignored. ("delete" itself is a C++ keyword.)
    void Delete(int i);
    // Takes the bookmark out of `ifrom` and puts it back so that it ends at
    // `ito`; both must be valid positions. Raises nothing.
    void move(int ifrom, int ito);
    // Replaces all three fields at a valid position. Raises nothing.
    void modify(int i, const TBookmark& bm);
    // Position of the first bookmark with exactly this address, -1 when none.
    int findUrl(const std::string& url) const;
    void clear();

    void load();
    // Writes the file now. False when it could not be written (the previous
    // one is kept).
    bool flush() const;
    // A change has not reached the file yet.
    bool pending() const { return saver_.pending(); }
    // The text flush writes, for the fast-dial page.
    std::string getAJAX() const;

    const std::string filename;
    TBMAddEvent onAddBM;
    TBMDelEvent onDelBM;

private:
    std::vector<TBookmark> BMList;
    TZrvStoreSaver saver_;
};

} // namespace zrv
