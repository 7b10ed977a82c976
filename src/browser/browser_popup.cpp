// The page context menu's items and the rules that decide which of them show.
#include "browser/browser_popup.h"

namespace zrv {

// Positions are fixed: PopupVisibility and TBrowserPopup::Activate refer to items by index, so
// inserting or reordering an entry means renumbering both; "-" entries become separators.
const std::array<TPopupItemDef, kPopupItemCount> kBrowserPopupItems = {{
    {"Назад"},
    {"Вперед"},
    {"Обновить"},
    {"-"},
    {"Сохранить страницу"},
    {"Исходный код"},
    {"-"},
    {"Открыть на новой странице"},
    {"Копировать ссылку"},
    {"-"},
    {"Отменить"},
    {"Повторить"},
    {"-"},
    {"Копировать"},
    {"Найти в Яндексе"},
    {"Вырезать"},
    {"Вставить"},
    {"-"},
    {"Показать изображение на новой странице"},
    {"Сохранить изображение"},
    {"Копировать URL изображения"},
}};

std::array<TPopupItemState, kPopupItemCount> PopupVisibility(const TContextMenuParams& p,
                                                             bool canGoBack, bool canGoForward) {
    // Every item starts hidden and enabled; only back and forward are ever disabled.
    // Right-clicking selected text in a text field, for example, shows copy, search, cut, paste,
    // undo and redo.
    std::array<TPopupItemState, kPopupItemCount> s{};
    auto show = [&](int i) { s[i].visible = true; };
    bool link = !p.linkUrl.empty();
    bool source = !p.sourceUrl.empty();
    bool selection = !p.selectionText.empty();
    if (link) show(7), show(8);
    if (source) show(18), show(19), show(20);
    if (selection) show(13), show(14);
    if (p.editable) show(16), show(10), show(11);
    if (selection && p.editable) show(15);
    // With nothing special under the pointer, the navigation items and view-source show instead.
    if (!link && !source && !selection && !p.editable) {
        show(0), show(1), show(2), show(5);
        s[0].enabled = canGoBack;
        s[1].enabled = canGoForward;
    }
    return s;
}

std::string YandexSearchUrl(const std::string& text, const std::string& host) {
    return "http://" + host + "/yandsearch?clid=1955453&text=" + text;
}

} // namespace zrv
