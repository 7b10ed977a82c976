// The tab icons: fixed program icons plus page favicons shared between tabs with use counts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/http_easy.h"

namespace zrv {

// One page favicon in the list.
struct TIcoData {
    std::string path; // cache file name as the favicon store reported it, no folder
    int index = 0;    // image index in the list
    int refcou = 0;   // tabs showing it
};

// Indices 0..9 are fixed: the page icon, the new-tab icon and the eight frames
// of the loading animation. Favicons follow from 10 in the order they were
// first asked for. Images are never removed, so an index stays valid for the
// whole run.
class TFaviconList {
public:
    static constexpr int kPageIcon = 0;
    static constexpr int kNewTabIcon = 1;
    static constexpr int kFirstLoadIcon = 2;
    static constexpr int kLoadFrames = 8;
    static constexpr int kFirstFavicon = 10;
    static constexpr int kIconSize = 16;

    // Loads the fixed icons from `iconDir` (relative to the current folder).
    explicit TFaviconList(const std::string& iconDir = "data/icons");
    ~TFaviconList();
    TFaviconList(const TFaviconList&) = delete;
    TFaviconList& operator=(const TFaviconList&) = delete;

    // The image index for a cache file, loading it on first use; adds a user.
    // 0 (the page icon) when the file is not a readable icon.
    int getIcon(const std::string& path);
    // The image index of a loaded favicon, 0 when there is none.
    int FindIcon(const std::string& path) const;
    // Takes one user from the favicon at `idx`; fixed and unknown indices are ignored.
    void freeIconIdx(int idx);
    void freeIcon(const std::string& filename);
    // Users of the favicon at `idx`; 0 for fixed and unknown indices.
    int getRefCou(int idx) const;

    // The image list: 16x16 pictures with alpha. A fixed icon that could not be
    // loaded is a null entry; its index still counts.
    int imageCount() const { return static_cast<int>(imgList.size()); }
    GdkPixbuf* image(int idx) const;

    // The cache folder of the favicon store.
    std::string FaviconDir = "./favicons";

private:
    std::vector<std::unique_ptr<TIcoData>> icoDataList;
    std::vector<TPixbufPtr> imgList;

    TIcoData* Entry(int idx) const;
};

// A 16x16 picture with alpha from an icon file, scaled when it holds another size.
TPixbufPtr LoadTabIcon(const std::string& file);

} // namespace zrv
