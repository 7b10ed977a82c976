// Tells the program which track VK's player is playing, once per change of track.
(function () {
    'use strict';
    var kit;
    try {
        kit = window[Symbol.for('zorvi.page')];
        if (!kit || !kit.claim('now-playing')) return;
    } catch (e) {
        return;
    }

    var PLAYING_ROW = '.audio_row.audio_row_playing, .audio_row.audio_row__playing';
    // The player at the top of the page and the one of the audio page: the
    // performer and the song each in an element of their own, or both in one
    // title element as "performer - song" (any dash).
    var PERFORMER = '.top_audio_player_performer, .audio_page_player_title_performer';
    var SONG = '.top_audio_player_song, .audio_page_player_title_song';
    var TITLE = '.top_audio_player_title, .audio_page_player_title';
    var lastKey = null;

    function textOf(selector) {
        var node = document.querySelector(selector);
        return node ? kit.cleanText(node.textContent) : '';
    }

    function fromPlayer() {
        var artist = textOf(PERFORMER);
        var title = textOf(SONG);
        if (artist || title) return { artist: artist, title: title };
        var both = textOf(TITLE);
        var parts = both.split(/\s+[\u2013\u2014-]\s+/);
        if (parts.length < 2) return null;
        return { artist: parts.shift(), title: parts.join(' \u2013 ') };
    }

    function current() {
        var row = document.querySelector(PLAYING_ROW);
        var track = row ? kit.readTrack(row) : null;
        if (track && (track.artist || track.title)) return track;
        return fromPlayer();
    }

    function keyOf(track) {
        return track && (track.artist || track.title) ? track.artist + '\u0000' + track.title : null;
    }

    function check() {
        var track = current();
        var key = keyOf(track);
        if (key === null || key === lastKey) return;
        lastKey = key;
        kit.callNative('zrvpc_NewTrack', track.artist, track.title);
    }

    // What the player shows when the page has just loaded is the last track
    // of an earlier visit, paused: nothing plays before the user starts it.
    try {
        lastKey = keyOf(current());
        kit.watch(check);
        // A media element of the page that starts reports its track even when
        // it is the one shown before; a slow poll catches what the rest misses.
        document.addEventListener('play', function () {
            kit.later(function () {
                lastKey = null;
                check();
            }, 300);
        }, true);
        setInterval(kit.guard(check), 3000);
    } catch (e) { /* a page without a document element */ }
})();
