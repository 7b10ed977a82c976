// Page zoom remembered per host: the steps Ctrl+plus/minus go through and the file that keeps them.
#pragma once

#include <map>
#include <string>

namespace zrv {

class TZoomStore {
public:
    // `path`: the store file in the user folder ("" keeps levels in memory only).
    explicit TZoomStore(std::string path);

    // The level for pages of `host` (1.0 when none was chosen).
    double Level(const std::string& host) const;
    // Remembers the level and writes the file; 1.0 forgets the host.
    // Hosts of "" (local files, blank pages) are not remembered.
    void Set(const std::string& host, double level);

    // The next step up (direction > 0) or down (< 0) from `level`; the same
    // level at either end of the scale.
    static double Step(double level, int direction);
    // The host whose zoom a page at `url` takes ("" for none).
    static std::string HostOf(const std::string& url);
    // "110 %"; "" for the page's own size.
    static std::string Label(double level);

    static constexpr double kMin = 0.3, kMax = 3.0;

private:
    std::string path_;
    std::map<std::string, double> levels_;
};

} // namespace zrv
