// A small control in the corner of VK pages to set the picture behind the pages, or to go back to the plain background.
(function () {
    'use strict';
    var kit;
    try {
        kit = window[Symbol.for('zorvi.page')];
        if (!kit || !kit.claim('background-chooser')) return;
    } catch (e) {
        return;
    }

    var BAD_ADDRESS = 'Нужен адрес картинки, начинающийся с http:// или https://';
    var MAX_ADDRESS = 2048;

    // The program puts the address into the style sheet as url('...'):
    // quotes, brackets, backslashes, spaces and control characters are
    // written as %XX so that the address cannot end that text early.
    function backgroundAddress(text) {
        var url = String(text || '').trim();
        if (!kit.isHttpUrl(url) || url.length > MAX_ADDRESS) return null;
        return url.replace(/['"()\\\s\u0000-\u001f\u007f]/g, function (c) {
            var code = c.charCodeAt(0);
            if (code > 0x7f) return encodeURIComponent(c);
            return '%' + (code < 16 ? '0' : '') + code.toString(16).toUpperCase();
        });
    }

    var CSS =
        ':host{all:initial}' +
        '.toggle{position:fixed;left:10px;bottom:10px;z-index:2147483000;width:30px;height:30px;' +
        'border:0;border-radius:50%;background:rgba(81,129,184,.85);color:#fff;cursor:pointer;' +
        'font:15px/30px Arial,sans-serif;padding:0;box-shadow:0 1px 4px rgba(0,0,0,.3)}' +
        '.toggle:hover{background:#3f6aa0}' +
        '.panel{position:fixed;left:10px;bottom:48px;z-index:2147483000;width:300px;padding:10px;' +
        'background:#fff;color:#222;border-radius:6px;box-shadow:0 2px 10px rgba(0,0,0,.3);' +
        'font:13px/1.4 -apple-system,"Segoe UI",Roboto,Arial,sans-serif;box-sizing:border-box}' +
        '.panel[hidden]{display:none}' +
        '.caption{font-weight:bold;margin:0 0 6px}' +
        'input{width:100%;box-sizing:border-box;margin:0 0 8px;padding:4px 6px;' +
        'border:1px solid #c5d0db;border-radius:3px;font:inherit}' +
        '.row{display:flex;gap:6px}' +
        '.row button{flex:1;border:0;border-radius:3px;padding:5px;cursor:pointer;font:inherit;' +
        'background:#5181b8;color:#fff}' +
        '.row button.plain{background:#e5ebf1;color:#2a5885}' +
        '.message{color:#e64646;margin:6px 0 0;font-size:12px}.message:empty{display:none}';

    function build() {
        var host = kit.el('div', 'zrv-bg-host');
        var root = host.attachShadow({ mode: 'open' });
        var style = document.createElement('style');
        style.textContent = CSS;
        var toggle = kit.el('button', 'toggle', '\u25a7');
        toggle.type = 'button';
        toggle.title = 'Фон страниц ВКонтакте';
        var input = kit.el('input', 'address');
        input.type = 'url';
        input.placeholder = 'Адрес картинки (https://\u2026)';
        input.maxLength = MAX_ADDRESS;
        var apply = kit.el('button', 'apply', 'Установить');
        apply.type = 'button';
        var reset = kit.el('button', 'reset plain', 'Убрать фон');
        reset.type = 'button';
        var message = kit.el('div', 'message');
        var panel = kit.el('div', 'panel', [
            kit.el('div', 'caption', 'Фон страниц ВКонтакте'),
            input,
            kit.el('div', 'row', [apply, reset]),
            message
        ]);
        panel.hidden = true;
        root.appendChild(style);
        root.appendChild(panel);
        root.appendChild(toggle);

        function choose(address) {
            if (kit.callNative('zrvsl_setVKBackground', address)) {
                panel.hidden = true;
                message.textContent = '';
            } else {
                message.textContent = 'Программа не приняла адрес';
            }
        }

        toggle.addEventListener('click', kit.guard(function () {
            panel.hidden = !panel.hidden;
            message.textContent = '';
            if (!panel.hidden) input.focus();
        }), false);
        apply.addEventListener('click', kit.guard(function () {
            var address = backgroundAddress(input.value);
            if (address === null) {
                message.textContent = BAD_ADDRESS;
                return;
            }
            choose(address);
        }), false);
        reset.addEventListener('click', kit.guard(function () { choose(''); }), false);
        input.addEventListener('keydown', kit.guard(function (e) {
            if (e.key === 'Enter') apply.click();
            if (e.key === 'Escape') panel.hidden = true;
            e.stopPropagation();
        }), false);
        // Keys typed here are ours, not the page's shortcuts.
        host.addEventListener('keydown', function (e) { e.stopPropagation(); }, false);
        return host;
    }

    var host = null;
    try {
        host = build();
    } catch (e) {
        return;
    }

    // VK rebuilds large parts of its pages; put the control back when it is gone.
    try {
        kit.watch(function () {
            if (host.isConnected) return;
            (document.body || document.documentElement).appendChild(host);
        });
    } catch (e) { /* a page without a document element */ }
})();
