// Writes a store file soon after the store changes, so a crash or a lost display costs at most a
// couple of seconds of the user's changes.
#pragma once

#include <functional>

#include "core/timer.h"

namespace zrv {

// One per store. The store calls markChanged() after every change of what it
// keeps on disk; the saver then calls `write` once, about `delayMs` later, no
// matter how many more changes come in between (a steady stream of changes
// still reaches the disk every `delayMs`, it does not keep postponing it).
// Nothing is written while nothing changed.
//
// `write` does the whole job (typically the store's own atomic write) and
// returns false when the file could not be written; the saver then keeps the
// change pending and tries again after another delay.
//
// The timer runs on the GLib main loop. The saver writes nothing when it is
// destroyed: the store calls flush() in its destructor, at the point its own
// teardown wants the file written, and should do so while everything `write`
// reads is still intact.
//
//     TZrvStoreSaver saver_{[this] { return flush(); }};
//     void add(...)  { ...; saver_.markChanged(); }
//     ~Store()       { saver_.flush(); }
class TZrvStoreSaver {
public:
    static constexpr unsigned kDefaultDelayMs = 2000;

    explicit TZrvStoreSaver(std::function<bool()> write, unsigned delayMs = kDefaultDelayMs);
    ~TZrvStoreSaver();
    TZrvStoreSaver(const TZrvStoreSaver&) = delete;
    TZrvStoreSaver& operator=(const TZrvStoreSaver&) = delete;

    // The store differs from its file: write it within the delay.
    void markChanged();
    // Writes at once when a change is pending. True when nothing is left
    // unwritten (also when there was nothing to write).
    bool flush();
    bool pending() const { return pending_; }

    // Flushes every saver alive in this process: for an end that cannot go
    // through the normal teardown (the display server went away).
    static void FlushAll();

private:
    std::function<bool()> write_;
    bool pending_ = false;
    TZrvTimer timer_;
};

} // namespace zrv
