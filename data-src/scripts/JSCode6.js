// Download buttons for VK videos: on the video player and on the rows of video lists, also on ones the page adds later.
(function () {
    'use strict';
    var kit;
    try {
        kit = window[Symbol.for('zorvi.page')];
        if (!kit || !kit.claim('video-buttons')) return;
    } catch (e) {
        return;
    }

    var NO_FILE = 'Файл этого видео недоступен для скачивания';
    var HINT = 'Скачать видео';
    // The player's box holds a <video>; its title is shown beside it.
    var PLAYER = '.videoplayer, #video_player, .video_box_wrap';
    var PLAYER_TITLE = '#mv_title, .mv_title, .video_page_title';
    // A row of a video list links to the video's own page.
    var ROW = '.video_item';
    var ROW_LINK = 'a[href*="/video"]';
    var ROW_TITLE = '.video_item_title, .video_title';
    // A video page gives its player the files by quality: "url720":"https:\/\/...".
    var FILE_BY_QUALITY = /"url(\d{3,4})"\s*:\s*"((?:[^"\\]|\\.)*)"/g;

    kit.addStyle('video',
        '.zrv-video-tools{position:absolute!important;top:8px;right:8px;z-index:20;margin:0}' +
        '.zrv-video-tools button.zrv-btn.zrv-btn{width:auto;padding:0 8px}');

    function send(button, url, title) {
        if (!kit.isHttpUrl(url)) {
            kit.flash(button, 'zrv-fail', NO_FILE);
            return;
        }
        var taken = kit.callNative('zrvpc_DownloadVideo', url, title || 'video');
        kit.flash(button, taken ? 'zrv-ok' : 'zrv-fail');
    }

    // The file the player plays now; a stream assembled in the page (blob:)
    // has no address to download from.
    function playerFile(box) {
        var video = box.querySelector('video');
        if (!video) return '';
        var source = video.querySelector('source[src]');
        return video.currentSrc || video.src || (source ? source.src : '');
    }

    function playerTitle() {
        var node = document.querySelector(PLAYER_TITLE);
        return (node && kit.cleanText(node.textContent)) || kit.cleanText(document.title);
    }

    // The best file named in a video page's text; '' when it names none.
    function bestFile(text) {
        var best = '', quality = -1, m;
        FILE_BY_QUALITY.lastIndex = 0;
        while ((m = FILE_BY_QUALITY.exec(text)) !== null) {
            var url;
            try {
                url = JSON.parse('"' + m[2] + '"');
            } catch (e) {
                continue;
            }
            var q = parseInt(m[1], 10);
            if (kit.isHttpUrl(url) && q > quality) {
                best = url;
                quality = q;
            }
        }
        return best;
    }

    // A row knows only the video's page: its file is read from that page,
    // asked for on this site only.
    function rowDownload(row, button) {
        var link = row.querySelector(ROW_LINK);
        var titleNode = row.querySelector(ROW_TITLE);
        var title = (titleNode && kit.cleanText(titleNode.textContent)) ||
            (link && kit.cleanText(link.getAttribute('title') || link.getAttribute('aria-label')));
        var page;
        try {
            page = link ? new URL(link.getAttribute('href'), location.href) : null;
        } catch (e) {
            page = null;
        }
        if (!page || page.origin !== location.origin) {
            kit.flash(button, 'zrv-fail', NO_FILE);
            return;
        }
        fetch(page.href, { credentials: 'same-origin' }).then(function (r) {
            return r.ok ? r.text() : '';
        }).then(kit.guard(function (text) {
            send(button, bestFile(text), title);
        }), kit.guard(function () {
            kit.flash(button, 'zrv-fail', NO_FILE);
        }));
    }

    function makeButton(onClick) {
        var button = kit.el('button', 'zrv-btn zrv-btn-video', '\u2193');
        button.type = 'button';
        button.title = HINT;
        button.setAttribute('aria-label', HINT);
        button.addEventListener('click', kit.guard(function (e) {
            e.preventDefault();
            e.stopPropagation();
            onClick(button);
        }), false);
        return button;
    }

    function ownTools(box) {
        var found = box.querySelectorAll('.zrv-tools');
        for (var i = 0; i < found.length; i++) {
            if (kit.owns(found[i])) return found[i];
        }
        return null;
    }

    function equipPlayer(box) {
        if (!box.querySelector('video') || ownTools(box)) return;
        var tools = kit.el('span', 'zrv-tools zrv-video-tools', [makeButton(function (button) {
            send(button, playerFile(box), playerTitle());
        })]);
        tools.addEventListener('click', function (e) { e.stopPropagation(); }, false);
        tools.addEventListener('mousedown', function (e) { e.stopPropagation(); }, false);
        if (getComputedStyle(box).position === 'static') box.style.position = 'relative';
        box.appendChild(tools);
    }

    function equipRow(row) {
        if (!row.querySelector(ROW_LINK)) return;
        var tools = kit.toolsOf(row);
        if (tools.querySelector('.zrv-btn-video')) return;
        tools.appendChild(makeButton(function (button) {
            rowDownload(row, button);
        }));
    }

    function each(selector, fn) {
        Array.prototype.forEach.call(document.querySelectorAll(selector), kit.guard(fn));
    }

    try {
        kit.watch(function () {
            each(PLAYER, equipPlayer);
            each(ROW, equipRow);
        });
    } catch (e) { /* a page without a document element */ }
})();
