// The page context menu's items and the rules that decide which of them show.
#pragma once

#include <array>
#include <string>

#include "bridge/engine.h"

namespace zrv {

inline constexpr int kPopupItemCount = 21;

struct TPopupItemDef {
    const char* caption; // "-" for a separator
};

// The fixed items by position.
extern const std::array<TPopupItemDef, kPopupItemCount> kBrowserPopupItems;

struct TPopupItemState {
    bool visible = false;
    bool enabled = true;
};

// Which items a right click shows, from what is under the pointer.
std::array<TPopupItemState, kPopupItemCount> PopupVisibility(const TContextMenuParams& params,
                                                             bool canGoBack, bool canGoForward);

// The web search address for a selected text: the text is appended as it is.
std::string YandexSearchUrl(const std::string& text, const std::string& host = "yandex.ru");

} // namespace zrv
