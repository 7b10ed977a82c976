// Takes the updater program and its companion files out of the update archive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "update/archive.h"

namespace zrv {

class TZrvArcExtractor {
public:
    explicit TZrvArcExtractor(TZrvArchiveFactory factory);
    ~TZrvArcExtractor();
    TZrvArcExtractor(const TZrvArcExtractor&) = delete;
    TZrvArcExtractor& operator=(const TZrvArcExtractor&) = delete;

    // Every file item of `arcFilename` whose path begins with `dir` is written
    // into the folder `outpath` under the last component of its path (the
    // archive's folders are flattened); other items are skipped. Item names
    // cannot escape `outpath`: links, "." and ".." are never written and only
    // the last component counts. False when the archive cannot be opened or
    // a wanted item cannot be read or written; files written before stay.
    bool extractDir(const std::string& dir, const std::string& outpath);

    std::string arcFilename;
    // Kept for the updater's own use; the extraction does not look at them.
    std::string blackMask;
    std::string whiteMask;
    // An item larger than this is taken for a damaged or hostile archive.
    int64_t maxItemSize = int64_t(256) << 20;

private:
    TZrvArchiveFactory factory_;
    std::unique_ptr<TZrvArchive> archive;

    bool ExtractItem(int index, const std::string& target);
};

// The name a flattened item is written under: the last component of `path`
// with "/" and "\" both taken as separators; empty when that is no usable
// file name ("", "." or "..").
std::string FlatItemName(const std::string& path);

} // namespace zrv
