// Page zoom remembered per host.
#include "browser/zoom_store.h"

#include <cmath>
#include <iterator>

#include "bridge/engine.h"
#include "core/json_file.h"
#include "core/log.h"

namespace zrv {

namespace {

// The scale browsers use, so a step feels the same as elsewhere.
constexpr double kSteps[] = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

bool Same(double a, double b) {
    // A tolerance of 0.005 lets a stored 0.6700001 match the 0.67 step and lets near-1.0 values
    // count as the page's own size.
    return std::fabs(a - b) < 0.005;
}

} // namespace

TZoomStore::TZoomStore(std::string path) : path_(std::move(path)) {
    // With no path the store lives in memory only and reads nothing.
    if (path_.empty()) return;
    JsonFileResult r = ReadJsonFile(path_);
    if (r.status == JsonLoad::Broken)
        LogInfo(ELogDomain::Browser,
                path_ + " is unreadable: set aside, pages keep their own size");
    // A missing, broken or non-object file leaves the store empty; only a broken one is logged.
    if (r.status != JsonLoad::Ok || !r.value.is_object()) return;
    for (const auto& [host, level] : r.value.items()) {
        // A hand-edited or damaged entry must not make pages unreadable.
        if (!level.is_number()) continue;
        double v = level.get<double>();
        // Values that are not finite, lie outside kMin..kMax, or equal 1.0 are dropped; Level
        // gives 1.0 for absent hosts anyway.
        if (std::isfinite(v) && v >= kMin && v <= kMax && !Same(v, 1.0)) levels_[host] = v;
    }
}

double TZoomStore::Level(const std::string& host) const {
    auto it = levels_.find(host);
    return it == levels_.end() ? 1.0 : it->second;
}

void TZoomStore::Set(const std::string& host, double level) {
    if (host.empty()) return;
    // Erasing 1.0 keeps the file holding only levels that differ from the default.
    if (Same(level, 1.0))
        levels_.erase(host);
    else
        levels_[host] = level;
    if (path_.empty()) return;
    // Every Set rewrites the whole map; a store without a path has returned before this.
    Json doc = Json::object();
    for (const auto& [h, v] : levels_)
        doc[h] = v;
    if (!WriteJsonFile(path_, doc))
        LogInfo(ELogDomain::Browser, "cannot write the zoom levels to " + path_);
}

// Up takes the first step strictly above level: 1.0 gives 1.1, an off-scale 1.05 also gives 1.1,
// and 3.0 finds none and gives kMax; down from 0.67 gives 0.5.
double TZoomStore::Step(double level, int direction) {
    if (direction > 0) {
        for (double s : kSteps)
            if (s > level && !Same(s, level)) return s;
        return kMax;
    }
    for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it)
        if (*it < level && !Same(*it, level)) return *it;
    return kMin;
}

std::string TZoomStore::HostOf(const std::string& url) {
    TUrlParts p;
    if (!ParseEngineUrl(url, p)) return "";
    // Only web pages share a zoom per host; other schemes, such as local files, get "".
    if (p.scheme != "http" && p.scheme != "https") return "";
    return p.host;
}

std::string TZoomStore::Label(double level) {
    if (Same(level, 1.0)) return "";
    // The percentage is rounded: 1.25 gives "125 %" and 0.67 gives "67 %".
    return std::to_string(static_cast<int>(std::lround(level * 100))) + " %";
}

} // namespace zrv
