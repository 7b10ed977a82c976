// The user style sheet that puts the chosen background picture behind VK pages.
#pragma once

#include <string>

namespace zrv {

class TZrvStyleSheet {
public:
    // Reads and deciphers <dataDir>/vkstyle.css once; a missing or unreadable
    // template gives an empty style sheet.
    explicit TZrvStyleSheet(const std::string& dataDir = "./data");

    // Stores the background picture's address (empty: none) and drops the
    // cached style. An address that could escape its place in the style sheet
    // or is not http/https is refused: the result is false and the background
    // and style stay as they were.
    bool setBackground(const std::string& url);

    // The style sheet as a data: URL for the current background, built on the
    // first call after a change and cached until the next setBackground.
    const std::string& getStyle();

    const std::string& backgroundUrl() const { return BackgroundUrl; }
    // How many times the style sheet has been built (the cache at work).
    int buildCount() const { return builds_; }

    // True for an http/https address that is safe inside url('...').
    static bool IsSafeBackgroundUrl(const std::string& url);

private:
    std::string styleTemplate;
    std::string styleCode;
    std::string BackgroundUrl;
    int builds_ = 0;
};

} // namespace zrv
