// Download and add-to-player buttons on every VK audio row, also on rows the page adds later.
(function () {
    'use strict';
    var kit;
    try {
        kit = window[Symbol.for('zorvi.page')];
        if (!kit || !kit.claim('track-buttons')) return;
    } catch (e) {
        return;
    }

    var NO_LINK = 'Ссылка на запись пока недоступна';

    // Reads the row's track at the moment of the click: VK fills in or
    // replaces the address after the row was shown.
    function act(row, button, nativeName) {
        var track = kit.readTrack(row);
        if (!track || !kit.isHttpUrl(track.url)) {
            kit.flash(button, 'zrv-fail', NO_LINK);
            return;
        }
        var taken = kit.callNative(nativeName, track.url, track.artist, track.title);
        kit.flash(button, taken ? 'zrv-ok' : 'zrv-fail');
    }

    function makeButton(row, className, label, hint, nativeName) {
        var button = kit.el('button', 'zrv-btn ' + className, label);
        button.type = 'button';
        button.title = hint;
        button.setAttribute('aria-label', hint);
        button.addEventListener('click', kit.guard(function (e) {
            e.preventDefault();
            e.stopPropagation();
            act(row, button, nativeName);
        }), false);
        return button;
    }

    function equip(row) {
        if (!row.hasAttribute('data-audio')) return;
        var tools = kit.toolsOf(row);
        if (tools.querySelector('.zrv-btn-dl')) return;
        var download = makeButton(row, 'zrv-btn-dl', '\u2193', 'Скачать', 'zrvpc_DownloadTrack');
        var add = makeButton(row, 'zrv-btn-add', '+', 'Добавить в плеер Zorvi', 'zrvpc_AddToPlayer');
        tools.insertBefore(add, tools.firstChild);
        tools.insertBefore(download, add);
    }

    try {
        kit.watch(function () {
            kit.rows().forEach(kit.guard(equip));
        });
    } catch (e) { /* a page without a document element */ }
})();
