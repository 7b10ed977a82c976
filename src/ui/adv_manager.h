// The banner list of the side panel: pictures loaded on demand, never the same banner twice in a
// row.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/http_easy.h"
#include "core/json_file.h"

namespace zrv {

class TAdvManager {
public:
    // The picture stays owned by the manager until clear().
    using TImageReadyEvent = std::function<void(TAdvManager* sender, GdkPixbuf* image)>;

    TAdvManager();
    ~TAdvManager();
    TAdvManager(const TAdvManager&) = delete;
    TAdvManager& operator=(const TAdvManager&) = delete;

    // Reads a JSON array of {"name", "url"}; the picture of a banner is
    // <folder of the list>/<name>.jpg. Anything but an array loads nothing.
    void LoadFromFile(const std::string& filename);
    // The same for list text in memory, pictures looked up in `pictureDir`.
    void loadText(const std::string& text, const std::string& pictureDir);
    void clear();

    int count() const;
    bool loadedData() const;
    // Moves on to the banner chosen before and shows it (raises onImageReady
    // when its picture can be had), then chooses the one after it.
    void nextImage();
    // Address of the banner shown, empty when none is.
    std::string getCurrentUrl() const;
    int32_t currentIndex() const { return cur_idx; }

    TImageReadyEvent onImageReady;

private:
    void chooseNext();
    void showBanner(int32_t i);

    std::vector<TPixbufPtr> AdvList;
    std::optional<Json> Data;
    int32_t cur_idx = -1;
    int32_t next_idx = -1;
    std::string pictureDir_;
    std::mt19937 rng_;
};

} // namespace zrv
