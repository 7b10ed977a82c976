// File size and bitrate on VK audio rows, asked from the program for rows in view or under the pointer, one file at a time.
(function () {
    'use strict';
    var kit;
    try {
        kit = window[Symbol.for('zorvi.page')];
        if (!kit || !kit.claim('size-and-bitrate')) return;
    } catch (e) {
        return;
    }

    var ANSWER_TIMEOUT = 20000;
    var RETRY_FAILED_AFTER = 60000;
    var MAX_CACHED = 5000;
    // url -> { size, tag } or { failed: true, at: time of the failure }
    var cache = new Map();
    var queue = [];
    var queued = new Set();
    var pending = null;      // { url, timer }
    // After an answer that never came, the program may still be fetching that
    // file; the next answer can then be the old file's. It is not trusted: the
    // file is asked for once more.
    var distrustNext = false;
    var seen = new WeakSet();

    function formatSize(bytes) {
        if (bytes < 1024 * 1024) return Math.max(1, Math.round(bytes / 1024)) + ' КБ';
        var mb = bytes / (1024 * 1024);
        return (mb < 100 ? mb.toFixed(1).replace('.', ',') : String(Math.round(mb))) + ' МБ';
    }

    // The audio is what the file holds besides its ID3v2 tag; VK gives the
    // playing time in seconds.
    function bitrate(info, duration) {
        if (!(duration > 0)) return 0;
        var kbps = Math.round((info.size - info.tag) * 8 / duration / 1000);
        return kbps >= 8 && kbps <= 2000 ? kbps : 0;
    }

    function describe(info, duration) {
        if (!info || info.failed) return '';
        var kbps = bitrate(info, duration);
        return formatSize(info.size) + (kbps ? ' \u00b7 ' + kbps + ' кбит/с' : '');
    }

    function labelOf(row) {
        var tools = kit.toolsOf(row);
        var label = tools.querySelector('.zrv-info');
        if (!label) {
            label = kit.el('span', 'zrv-info');
            tools.appendChild(label);
        }
        return label;
    }

    function show(row) {
        var track = kit.readTrack(row);
        if (!track || !kit.isHttpUrl(track.url)) return;
        var text = describe(cache.get(track.url), track.duration);
        var label = labelOf(row);
        if (label.textContent !== text) label.textContent = text;
    }

    function showAll(url) {
        kit.rows().forEach(kit.guard(function (row) {
            var track = kit.readTrack(row);
            if (track && track.url === url) show(row);
        }));
    }

    // A file that could not be fetched is tried again after a while.
    function known(url) {
        var info = cache.get(url);
        if (!info) return false;
        if (!info.failed || Date.now() - info.at < RETRY_FAILED_AFTER) return true;
        cache.delete(url);
        return false;
    }

    function remember(url, info) {
        if (cache.size >= MAX_CACHED) cache.delete(cache.keys().next().value);
        cache.set(url, info);
        showAll(url);
    }

    function answered(url, args) {
        if (!pending || pending.url !== url) return;
        clearTimeout(pending.timer);
        pending = null;
        if (distrustNext) {
            distrustNext = false;
            kit.later(function () { ask(url, true); }, 1000);
            return;
        }
        var size = Number(args[0]);
        var tag = Number(args[1]);
        // One value (0) is the program's "could not fetch"; -1 stands for a
        // length the server did not give.
        if (args.length < 2 || !(size > 0)) {
            remember(url, { failed: true, at: Date.now() });
        } else {
            remember(url, { size: size, tag: tag > 0 && tag < size ? tag : 0 });
        }
        next();
    }

    function next() {
        if (pending) return;
        while (queue.length) {
            var url = queue.shift();
            queued.delete(url);
            if (known(url)) continue;
            var request = { url: url, timer: 0 };
            var sent = kit.callNative('ZRV_WebMp3Info', url, function () {
                try {
                    answered(url, Array.prototype.slice.call(arguments));
                } catch (e) { /* nothing reaches the page */ }
            });
            if (!sent) {
                remember(url, { failed: true, at: Date.now() });
                continue;
            }
            request.timer = kit.later(function () {
                if (pending !== request) return;
                pending = null;
                distrustNext = true;
                next();
            }, ANSWER_TIMEOUT);
            pending = request;
            return;
        }
    }

    // Rows under the pointer go first; rows scrolled into view wait their turn.
    function ask(url, first) {
        if (known(url) || (pending && pending.url === url)) return;
        if (queued.has(url)) {
            if (!first) return;
            queue.splice(queue.indexOf(url), 1);
        }
        queued.add(url);
        if (first) queue.unshift(url); else queue.push(url);
        next();
    }

    function askFor(row, first) {
        var track = kit.readTrack(row);
        if (track && kit.isHttpUrl(track.url)) ask(track.url, first);
    }

    var inView = new WeakSet();
    var visible = null;

    function attach(row) {
        if (!row.hasAttribute('data-audio')) return;
        show(row);
        // A row whose address VK filled in or replaced while it was in view.
        if (inView.has(row)) askFor(row, false);
        if (seen.has(row)) return;
        seen.add(row);
        row.addEventListener('mouseenter', kit.guard(function () { askFor(row, true); }), false);
        if (visible) visible.observe(row);
    }

    try {
        if (typeof IntersectionObserver === 'function') {
            visible = new IntersectionObserver(kit.guard(function (entries) {
                entries.forEach(function (entry) {
                    if (entry.isIntersecting) {
                        inView.add(entry.target);
                        askFor(entry.target, false);
                    } else {
                        inView.delete(entry.target);
                    }
                });
            }));
        }
        kit.watch(function () {
            kit.rows().forEach(kit.guard(attach));
        });
    } catch (e) { /* a page without a document element */ }
})();
