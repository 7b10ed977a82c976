// Common ground of the VK page scripts: marks the page as shown inside Zorvi and keeps the helpers the other scripts share.
//
// Everything lives under one symbol of the global object, so no page name can
// collide with ours and a page that reuses a name of ours breaks nothing. The
// helpers read VK's audio rows, decode the HTML entities VK leaves in track
// texts, build elements from constant markup with texts set as text only, and
// run every callback so that nothing thrown ever reaches the page.
(function () {
    'use strict';
    var KEY = Symbol.for('zorvi.page');
    try {
        if (window[KEY]) return;
    } catch (e) {
        return;
    }

    // The page functions the program provides, taken as they are now, so a
    // page that later replaces one of the globals does not get our calls.
    var NATIVE_NAMES = ['zrvpc_NewTrack', 'zrvpc_DownloadTrack', 'zrvpc_AddToPlayer',
        'zrvpc_DownloadVideo', 'zrvsl_setVKBackground', 'ZRV_WebMp3Info'];
    var natives = Object.create(null);
    NATIVE_NAMES.forEach(function (name) {
        try {
            if (typeof window[name] === 'function') natives[name] = window[name];
        } catch (e) { /* a getter that throws: the function is simply missing */ }
    });

    var ROW_SELECTOR = '.audio_row';
    var features = Object.create(null);
    var owned = new WeakSet();
    var watchers = [];
    var scanTimer = 0;

    function guard(fn) {
        return function () {
            try {
                return fn.apply(this, arguments);
            } catch (e) {
                return undefined;
            }
        };
    }

    function later(fn, ms) {
        return setTimeout(guard(fn), ms || 0);
    }

    // A feature runs once per page, however often the scripts are run in it.
    function claim(name) {
        if (features[name]) return false;
        features[name] = true;
        return true;
    }

    var NAMED = {
        amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0', shy: '\u00ad',
        laquo: '\u00ab', raquo: '\u00bb', lsquo: '\u2018', rsquo: '\u2019', sbquo: '\u201a',
        ldquo: '\u201c', rdquo: '\u201d', bdquo: '\u201e', ndash: '\u2013', mdash: '\u2014',
        hellip: '\u2026', middot: '\u00b7', bull: '\u2022', copy: '\u00a9', reg: '\u00ae',
        trade: '\u2122', deg: '\u00b0', plusmn: '\u00b1', times: '\u00d7', euro: '\u20ac',
        sect: '\u00a7', para: '\u00b6', prime: '\u2032', Prime: '\u2033'
    };

    // One pass over the character references; unknown names stay as written,
    // numbers that name no character become U+FFFD.
    function decodeEntities(text) {
        return String(text).replace(/&(#[0-9]{1,8}|#[xX][0-9a-fA-F]{1,7}|[A-Za-z][A-Za-z0-9]{0,31});/g,
            function (all, ref) {
                if (ref.charAt(0) !== '#') {
                    return Object.prototype.hasOwnProperty.call(NAMED, ref) ? NAMED[ref] : all;
                }
                var hex = ref.charAt(1) === 'x' || ref.charAt(1) === 'X';
                var code = parseInt(ref.slice(hex ? 2 : 1), hex ? 16 : 10);
                if (!(code > 0) || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
                    return '\ufffd';
                }
                return String.fromCodePoint(code);
            });
    }

    // Track texts as the program should get them: entities decoded, runs of
    // white space (line breaks included) made one space, ends trimmed.
    function cleanText(value) {
        if (value === null || value === undefined) return '';
        return decodeEntities(String(value)).replace(/\s+/g, ' ').trim();
    }

    function isHttpUrl(url) {
        return typeof url === 'string' && /^https?:\/\/[^\s\/?#]+/i.test(url);
    }

    // A VK audio row's track from its data-audio array
    // [id, owner, url, title, artist, duration, ...]; null when it holds none.
    // Rows are read on every change of the page: the last reading of each row
    // is kept until its attribute changes.
    var readings = new WeakMap();

    function parseTrack(row, raw) {
        var data;
        try {
            data = JSON.parse(raw);
        } catch (e) {
            return null;
        }
        if (!Array.isArray(data) || data.length < 5) return null;
        var duration = Number(data[5]);
        var fullId = row.getAttribute('data-full-id') || (String(data[1]) + '_' + String(data[0]));
        return Object.freeze({
            id: fullId,
            url: typeof data[2] === 'string' ? data[2].trim() : '',
            title: cleanText(data[3]),
            artist: cleanText(data[4]),
            duration: isFinite(duration) && duration > 0 ? duration : 0
        });
    }

    function readTrack(row) {
        if (!row || typeof row.getAttribute !== 'function') return null;
        var raw = row.getAttribute('data-audio');
        if (!raw) return null;
        var last = readings.get(row);
        if (last && last.raw === raw) return last.track;
        var track = parseTrack(row, raw);
        readings.set(row, { raw: raw, track: track });
        return track;
    }

    function rows() {
        try {
            return Array.prototype.slice.call(document.querySelectorAll(ROW_SELECTOR));
        } catch (e) {
            return [];
        }
    }

    // el('span', 'a b', 'text') or el('div', 'box', [child, ...]); texts are
    // always set as text.
    function el(tag, className, content) {
        var node = document.createElement(tag);
        if (className) node.className = className;
        if (Array.isArray(content)) {
            content.forEach(function (child) {
                if (child) node.appendChild(child);
            });
        } else if (content !== undefined && content !== null) {
            node.textContent = String(content);
        }
        owned.add(node);
        return node;
    }

    function owns(node) {
        return owned.has(node);
    }

    function addStyle(name, css) {
        var id = 'zrv-style-' + name;
        if (document.getElementById(id)) return;
        var style = document.createElement('style');
        style.id = id;
        style.textContent = css;
        (document.head || document.documentElement).appendChild(style);
    }

    // Calls one of the program's page functions; true when it took the call.
    function callNative(name) {
        var fn = natives[name];
        if (typeof fn !== 'function') return false;
        try {
            return fn.apply(window, Array.prototype.slice.call(arguments, 1)) === true;
        } catch (e) {
            return false;
        }
    }

    // Shows a short state on one of our controls: 'zrv-ok' or 'zrv-fail'.
    function flash(node, state, hint) {
        node.classList.remove('zrv-ok', 'zrv-fail');
        node.classList.add(state);
        if (hint) node.setAttribute('data-zrv-hint', hint);
        later(function () {
            node.classList.remove(state);
            node.removeAttribute('data-zrv-hint');
        }, 1500);
    }

    // The row's tool strip, made on first need and shared by the scripts that
    // put controls on audio rows. A strip copied along with a row that VK
    // cloned is not ours and is replaced.
    function toolsOf(row) {
        var found = row.querySelectorAll('.zrv-tools');
        for (var i = 0; i < found.length; i++) {
            if (owns(found[i]) && found[i].parentNode && row.contains(found[i])) return found[i];
            found[i].remove();
        }
        var tools = el('span', 'zrv-tools');
        tools.addEventListener('click', function (e) { e.stopPropagation(); }, false);
        tools.addEventListener('mousedown', function (e) { e.stopPropagation(); }, false);
        var place = row.querySelector('.audio_row__inner, .audio_row_content') || row;
        place.appendChild(tools);
        return tools;
    }

    function isOwnMutation(m) {
        if (owned.has(m.target)) return true;
        if (m.type !== 'childList') return false;
        var nodes = Array.prototype.slice.call(m.addedNodes).concat(Array.prototype.slice.call(m.removedNodes));
        return nodes.length > 0 && nodes.every(function (n) { return owned.has(n); });
    }

    function runWatchers() {
        scanTimer = 0;
        watchers.forEach(function (fn) { fn(); });
    }

    // Calls fn now and again, at most every 150 ms, after the page changed.
    function watch(fn) {
        var safe = guard(fn);
        watchers.push(safe);
        safe();
        if (watchers.length > 1) return;
        var observer = new MutationObserver(guard(function (list) {
            if (scanTimer) return;
            if (list.every(isOwnMutation)) return;
            scanTimer = setTimeout(runWatchers, 150);
        }));
        observer.observe(document.documentElement, {
            childList: true, subtree: true, characterData: true,
            attributes: true, attributeFilter: ['class', 'data-audio']
        });
    }

    var kit = Object.freeze({
        guard: guard,
        later: later,
        claim: claim,
        decodeEntities: decodeEntities,
        cleanText: cleanText,
        isHttpUrl: isHttpUrl,
        readTrack: readTrack,
        rows: rows,
        el: el,
        owns: owns,
        addStyle: addStyle,
        callNative: callNative,
        flash: flash,
        toolsOf: toolsOf,
        watch: watch
    });
    try {
        addStyle('tools',
            '.zrv-tools{display:inline-flex!important;align-items:center;gap:4px;margin:0 6px;' +
            'vertical-align:middle;position:relative;z-index:3;font:11px/16px -apple-system,' +
            '"Segoe UI",Roboto,Arial,sans-serif}' +
            'button.zrv-btn.zrv-btn{all:unset;box-sizing:border-box;width:20px;height:20px;' +
            'border-radius:4px;background:#5181b8;color:#fff;font:bold 13px/20px Arial,sans-serif;' +
            'text-align:center;cursor:pointer}' +
            'button.zrv-btn.zrv-btn:hover,button.zrv-btn.zrv-btn:focus{background:#3f6aa0}' +
            '.zrv-ok.zrv-ok{background:#4bb34b!important}.zrv-fail.zrv-fail{background:#e64646!important}' +
            '.zrv-info{color:#828282;white-space:nowrap}.zrv-info:empty{display:none}');
        Object.defineProperty(window, KEY, { value: kit });
        document.documentElement.setAttribute('data-zorvi', '1');
    } catch (e) { /* a page without a document, or one that froze its global object */ }
})();
